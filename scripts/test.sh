#!/usr/bin/env bash
# Builds and runs the whole test suite on a fresh Debian machine: installs the packages,
# builds with AddressSanitizer and UndefinedBehaviorSanitizer, starts the private database
# cluster, loads the seed data and runs every test through CTest.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
bash scripts/install-deps.sh
bash scripts/build.sh test
bash scripts/db.sh start
VEMO_PWHASH="${VK_BUILD_DIR:-$ROOT/build/test}/tools/vk_pwhash" bash scripts/db.sh seed
eval "$(bash scripts/db.sh env)"
export QT_QPA_PLATFORM=offscreen
rc=0
ctest --test-dir "${VK_BUILD_DIR:-build/test}" --output-on-failure -j "${VK_TEST_JOBS:-2}" --timeout 600 || rc=$?
exit $rc
