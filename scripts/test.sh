#!/usr/bin/env bash
# Builds and runs the whole test suite on a fresh Debian machine: installs the packages,
# builds with AddressSanitizer and UndefinedBehaviorSanitizer, starts the private database
# cluster, loads the seed data and runs every test through CTest; then the Windows pass
# (scripts/windows.sh ci: the cross build, its tests under Wine on the same cluster, the installer
# and its check), which needs ../shared/toolchains beside the repository. VK_WINDOWS=0 leaves the
# Windows pass out (and says so).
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
if [ "${VK_WINDOWS:-1}" = 0 ]; then
  echo "test.sh: der Windows-Durchgang ist ausgelassen (VK_WINDOWS=0)." >&2
else
  echo "test.sh: Windows-Durchgang (scripts/windows.sh ci)" >&2
  bash scripts/install-deps.sh windows
  wrc=0
  bash scripts/windows.sh ci || wrc=$?
  if [ $wrc != 0 ]; then
    echo "test.sh: der Windows-Durchgang ist fehlgeschlagen ($wrc)." >&2
    rc=$wrc
  fi
fi
exit $rc
