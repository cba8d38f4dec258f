#!/usr/bin/env bash
# Configures and builds one build tree through the CMake presets (CMakePresets.json).
#   scripts/build.sh test   -> build/test   (Debug, AddressSanitizer + UBSan, with tests)
#   scripts/build.sh app    -> build/app    (RelWithDebInfo, the program, benchmarks and package)
# VK_BUILD_DIR puts the tree elsewhere; VK_JOBS sets the parallel jobs.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KIND=${1:-test}
JOBS=${VK_JOBS:-$(nproc)}
case "$KIND" in
  test|app) ;;
  *) echo "Aufruf: $0 test|app" >&2; exit 2 ;;
esac
DIR=${VK_BUILD_DIR:-$ROOT/build/$KIND}
LAUNCH=()
command -v ccache >/dev/null && LAUNCH=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cd "$ROOT"
if [ ! -f "$DIR/CMakeCache.txt" ]; then
  cmake --preset "$KIND" -B "$DIR" "${LAUNCH[@]}" >/dev/null
fi
cmake --build "$DIR" -j "$JOBS"
