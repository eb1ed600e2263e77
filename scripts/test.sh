#!/usr/bin/env bash
# Builds zelnora with its C++ tests, installs it into .venv and runs every
# test: the C++ suite through ctest, then the Python suite through pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build_dir=build/tests
.venv/bin/python -m pip install -q --no-build-isolation \
  -Cbuild-dir="$build_dir" \
  -Ccmake.define.ZELNORA_BUILD_TESTS=ON \
  .
ctest --test-dir "$build_dir" --output-on-failure -j 2
.venv/bin/python -m pytest -q tests/python
