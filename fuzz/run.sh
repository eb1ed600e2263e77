#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 (AddressSanitizer, UBSan) and runs
# one of them: explode, dbc or dbf. Seeds are the .dbc files of
# ../shared/data (for explode, the compressed streams inside them; for dbf,
# the DBFs inside them, PAISNET.DBF and a generated table); the corpus grows
# in build/fuzz/corpus/<target>, crashes land in build/fuzz/artifacts/.
#   bash fuzz/run.sh explode 600
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run.sh explode|dbc|dbf [seconds]}
seconds=${2:-600}
build=build/fuzz

if [ ! -f "$build/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPython_EXECUTABLE="$PWD/.venv/bin/python" -DZELNORA_BUILD_PYTHON=OFF -DZELNORA_BUILD_FUZZ=ON
fi
cmake --build "$build" -j2 --target "${target}_fuzzer"

corpus="$build/corpus/$target"
mkdir -p "$corpus" "$build/artifacts"
max_len=8192
if [ "$target" = dbf ]; then
  cmake --build "$build" -j2 --target dbc_to_dbf
  tables=()
  for table in ../shared/data/*.dbc ../shared/data/*.DBF ../shared/data/*.dbf; do
    [ -e "$table" ] || continue
    case "$table" in
      *.dbc) "$build/fuzz/dbc_to_dbf" "$table" "$build/$(basename "$table" .dbc).dbf"
             tables+=("$build/$(basename "$table" .dbc).dbf") ;;
      *) tables+=("$table") ;;
    esac
  done
  .venv/bin/python fuzz/make_dbf_corpus.py "$corpus" "${tables[@]}"
  # Room for a real header (STPI2206's is 6,689 bytes) and some records;
  # Arrow's buffers come from malloc so that AddressSanitizer sees them.
  max_len=32768
  export ARROW_DEFAULT_MEMORY_POOL=system
fi
for dbc in ../shared/data/*.dbc; do
  [ "$target" = dbf ] && break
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

# Inputs are cut at 8 KiB (32 KiB for DBF tables): long enough for every
# token and for failures deep in a stream, short enough for thousands of
# runs per second.
"$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/${target}-" "$corpus"
