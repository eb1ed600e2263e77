#!/usr/bin/env bash
# Installs everything zelnora needs on a fresh Debian machine: the system
# libraries and tools (apt-get) and a Python virtual environment in .venv
# with the Python packages (pip). Safe to run again; it only adds what is
# missing.
set -euo pipefail
cd "$(dirname "$0")/.."

system_packages=(
  g++ cmake ninja-build pkg-config git  # compiler and build tools
  libicu-dev                            # Unicode white space and case mapping
  libfmt-dev                            # message formatting (header-only)
  libasio-dev                           # asynchronous runtime, sockets, timers
  nlohmann-json3-dev                    # JSON documents
  libssl-dev                            # SHA-256 and random bytes (libcrypto)
  libgtest-dev                          # C++ tests
  clang libclang-rt-14-dev              # libFuzzer targets with sanitizers
  curl                                  # second FTP client for the transfer benchmark
  util-linux mount                      # unshare and mount: the stand-in DATASUS runs in private namespaces
)
missing=()
for package in "${system_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

python_bin="${PYTHON:-python3}"
if [ ! -x .venv/bin/python ]; then
  "$python_bin" -m venv .venv
fi
.venv/bin/python -m pip install -q --upgrade pip
.venv/bin/python -m pip install -q -r requirements-dev.txt
