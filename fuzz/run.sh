#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 (AddressSanitizer, UBSan) and runs
# one of them: explode or dbc. Seeds are the .dbc files of ../shared/data
# (for explode, the compressed streams inside them); the corpus grows in
# build/fuzz/corpus/<target>, crashes land in build/fuzz/artifacts/.
#   bash fuzz/run.sh explode 600
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run.sh explode|dbc [seconds]}
seconds=${2:-600}
build=build/fuzz

if [ ! -f "$build/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPython_EXECUTABLE="$PWD/.venv/bin/python" -DZELNORA_BUILD_PYTHON=OFF -DZELNORA_BUILD_FUZZ=ON
fi
cmake --build "$build" -j2 --target "${target}_fuzzer"

corpus="$build/corpus/$target"
mkdir -p "$corpus" "$build/artifacts"
for dbc in ../shared/data/*.dbc; do
  [ -e "$dbc" ] || continue
  if [ "$target" = dbc ]; then
    cp "$dbc" "$corpus/seed-$(basename "$dbc")"
  else
    # The stream starts after the DBF header (its size at bytes 8-9) and the
    # four checksum bytes.
    header_size=$(od -An -tu2 -j8 -N2 "$dbc" | tr -d ' ')
    tail -c +$((header_size + 5)) "$dbc" > "$corpus/seed-$(basename "$dbc" .dbc).dcl"
  fi
done

# Inputs are cut at 8 KiB: long enough for every token and for failures deep
# in a stream, short enough for thousands of runs per second.
"$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/${target}-" "$corpus"
