#!/usr/bin/env bash
# Builds the two fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in build/fuzz and
# runs each for the given number of seconds (default 60). The corpora grow under .local/fuzz;
# a crash leaves its input there (crash-*) and makes the script fail.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SECONDS_EACH=${1:-60}
DIR=${VK_FUZZ_DIR:-$ROOT/build/fuzz}
JOBS=${VK_JOBS:-$(nproc)}
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
if [ ! -f "$DIR/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$DIR" "${GEN[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVK_SANITIZE=OFF -DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCH=ON -DVK_BUILD_FUZZ=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
fi
cmake --build "$DIR" -j "$JOBS" --target vk_fuzz_settings vk_fuzz_dialect

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1
status=0
for t in settings dialect; do
  corpus=$ROOT/.local/fuzz/$t
  art=$ROOT/.local/fuzz/artifacts-$t/
  mkdir -p "$corpus" "$art"
  [ -d "$ROOT/bench/fuzz-seeds/$t" ] && cp -n "$ROOT/bench/fuzz-seeds/$t"/* "$corpus"/ 2>/dev/null || true
  echo "== vk_fuzz_$t: $SECONDS_EACH s, corpus $corpus"
  if ! "$DIR/bench/vk_fuzz_$t" -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=10 \
       -artifact_prefix="$art" -print_final_stats=1 "$corpus" 2>"$ROOT/.local/fuzz/$t.log"; then
    echo "vk_fuzz_$t: Fehler, siehe $ROOT/.local/fuzz/$t.log und $art" >&2
    tail -n 40 "$ROOT/.local/fuzz/$t.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$ROOT/.local/fuzz/$t.log" || tail -n 2 "$ROOT/.local/fuzz/$t.log"
  fi
done
exit $status
