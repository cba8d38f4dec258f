#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh test   -> build/test   (Debug, AddressSanitizer + UBSan, with tests)
#   scripts/build.sh app    -> build/app    (RelWithDebInfo, for the demo and the benchmarks)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KIND=${1:-test}
JOBS=${VK_JOBS:-$(nproc)}
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
LAUNCH=()
command -v ccache >/dev/null && LAUNCH=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
case "$KIND" in
  test) DIR=${VK_BUILD_DIR:-$ROOT/build/test}; OPTS=(-DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=ON -DVK_BUILD_TESTS=ON -DVK_BUILD_BENCH=OFF) ;;
  app)  DIR=${VK_BUILD_DIR:-$ROOT/build/app};  OPTS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_SANITIZE=OFF -DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCH=ON) ;;
  *) echo "Aufruf: $0 test|app" >&2; exit 2 ;;
esac
if [ ! -f "$DIR/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$DIR" "${GEN[@]}" "${LAUNCH[@]}" "${OPTS[@]}" >/dev/null
fi
cmake --build "$DIR" -j "$JOBS"
