#!/usr/bin/env bash
# Builds and runs the whole test suite on a fresh Debian machine: installs the packages,
# builds with AddressSanitizer and UndefinedBehaviorSanitizer, starts the private database
# cluster, loads the seed data and runs every test through CTest; then the T-SQL pass (the tests
# labelled tds against the T-SQL test engine, scripts/tds.sh; VK_TDS=0 leaves it out); then the Windows pass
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
ctest --test-dir "${VK_BUILD_DIR:-build/test}" --output-on-failure -j "${VK_TEST_JOBS:-2}" --timeout 600 -LE '^tds$' || rc=$?
# The T-SQL pass: the tests labelled tds through QODBC and FreeTDS against the T-SQL test engine
# (scripts/tds.sh, docs/database.md), as an office PC reaches SQL Server.
if [ "${VK_TDS:-1}" = 0 ]; then
  echo "test.sh: der T-SQL-Durchgang ist ausgelassen (VK_TDS=0)." >&2
else
  # As many engines as test jobs, each with a CTest of its own taking every n-th test one at a time:
  # the engine keeps the run lock for the whole server, so two tests on one engine could meet there.
  engines=${VK_TDS_ENGINES:-${VK_TEST_JOBS:-2}}
  echo "test.sh: T-SQL-Durchgang (scripts/tds.sh, $engines Maschinen)" >&2
  trc=0
  for i in $(seq 1 "$engines"); do
    { VK_TDS_INSTANCE=$i bash scripts/tds.sh start \
        && VK_TDS_INSTANCE=$i VEMO_PWHASH="${VK_BUILD_DIR:-$ROOT/build/test}/tools/vk_pwhash" bash scripts/tds.sh seed; } \
      || trc=$?
  done
  if [ $trc = 0 ]; then
    tdslog=$(mktemp -d)
    pids=()
    for i in $(seq 1 "$engines"); do
      ( eval "$(VK_TDS_INSTANCE=$i bash scripts/tds.sh env)"
        exec ctest --test-dir "${VK_BUILD_DIR:-build/test}" --output-on-failure -j 1 --timeout 600 -L '^tds$' \
          -I "$i,,$engines" ) >"$tdslog/$i.log" 2>&1 &
      pids+=($!)
    done
    for i in $(seq 1 "$engines"); do
      wait "${pids[$((i - 1))]}" || trc=$?
      echo "test.sh: T-SQL-Durchgang, Maschine $i:" >&2
      cat "$tdslog/$i.log"
    done
    rm -rf "$tdslog"
  fi
  if [ $trc != 0 ]; then
    echo "test.sh: der T-SQL-Durchgang ist fehlgeschlagen ($trc)." >&2
    rc=$trc
  fi
fi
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
