#!/usr/bin/env bash
# Installs zelnora into .venv and runs the demonstration of what works.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
.venv/bin/python -m pip install -q --no-build-isolation -Cbuild-dir=build/release .
.venv/bin/python scripts/demo.py "$@"
