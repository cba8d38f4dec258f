#!/usr/bin/env bash
# Start-up of the Windows program under Wine beside the Linux program, the nearest equivalent of
# bench/run_startup.sh that both platforms have: the whole process of `vk_headless --umstellungen`
# (process start, Qt, the window's Form_Load with login, office list, journal and scheduler checks, the
# list of runs, the process's end) on a copy of the demo data (vemo_bench_start_wine, dropped
# afterwards). Linux: the release build (build/app, as bench/run_startup.sh), through QPSQL and through
# QODBC; Windows: the release build of scripts/windows.sh build (build/windows/tools/vk_headless.exe,
# Qt's DLLs and its offscreen platform through WINEPATH) through QODBC under Wine.
# A figure under Wine is no Windows figure: Wine's process start, file system and odbc32 are its own.
#
#   bash bench/run_startup_wine.sh [--runs N]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RUNS=7
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift ;;
    *) echo "Aufruf: $0 [--runs N]" >&2; exit 2 ;;
  esac
  shift
done
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "--runs erwartet eine Zahl ab 1" >&2; exit 2; }
APP_DIR=${VK_APP_DIR:-$ROOT/build/app}
WIN_TOOLS=${VK_WINDOWS_DIR:-$ROOT/build/windows}/tools
[ -f "$WIN_TOOLS/vk_headless.exe" ] || { echo "$WIN_TOOLS/vk_headless.exe fehlt (bash scripts/windows.sh build)" >&2; exit 1; }
DB=vemo_bench_start_wine
WORK=$(mktemp -d /tmp/vk-bench-start-wine.XXXXXX)
bash "$ROOT/scripts/db.sh" status >/dev/null || bash "$ROOT/scripts/db.sh" start
eval "$(bash "$ROOT/scripts/db.sh" env)"
eval "$(bash "$ROOT/scripts/windows.sh" env)"
cleanup() {
  rm -rf "$WORK"
  wineserver -k 2>/dev/null || true
  bash "$ROOT/scripts/db.sh" psql -d postgres -c "DROP DATABASE IF EXISTS $DB" >/dev/null 2>&1 || true
}
trap cleanup EXIT
VK_BUILD_DIR=$APP_DIR bash "$ROOT/scripts/build.sh" app >/dev/null
bash "$ROOT/scripts/windows.sh" prefix
bash "$ROOT/scripts/db.sh" psql -d postgres -c "DROP DATABASE IF EXISTS $DB" -c "CREATE DATABASE $DB TEMPLATE ${VEMO_PG_TEMPLATE:-vemo_template}" >/dev/null
bash "$ROOT/scripts/db.sh" psql -d $DB -c "UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'" >/dev/null
bash "$ROOT/scripts/suite-home.sh" "$WORK/qpsql" $DB
VEMO_SUITE_DRIVER=QODBC bash "$ROOT/scripts/suite-home.sh" "$WORK/qodbc" $DB
VEMO_SUITE_DRIVER=QODBC bash "$ROOT/scripts/suite-home.sh" "$WORK/wine" $DB
USER_NAME=$(sed -n 's/^DemoBenutzer=//p' "$ROOT/config/demo.ini" | head -1)
PASSWORD=$(bash "$ROOT/scripts/db.sh" password)
# One wineserver for all runs (as an office PC has its session running), the prefix's own processes
# started before the first timed run.
wineserver -p
/usr/lib/wine/wine64 "$WIN_TOOLS/vk_pwhash.exe" --help >/dev/null 2>&1 </dev/null || true

now() { date +%s.%N; }
once() { # $1: qpsql, qodbc or wine; prints the seconds
  local t0 t1 rc=0
  t0=$(now)
  if [ "$1" = wine ]; then
    echo "$PASSWORD" | QT_QPA_PLATFORM=offscreen /usr/lib/wine/wine64 "$WIN_TOOLS/vk_headless.exe" \
      --suite-home="Z:${WORK//\//\\}\\wine" --benutzer="$USER_NAME" --umstellungen >"$WORK/out" 2>"$WORK/err" || rc=$?
  else
    VK_PASSWORT=$PASSWORD QT_QPA_PLATFORM=offscreen "$APP_DIR/tools/vk_headless" --suite-home="$WORK/$1" \
      --benutzer="$USER_NAME" --umstellungen >"$WORK/out" 2>"$WORK/err" || rc=$?
  fi
  t1=$(now)
  [ $rc = 0 ] || { echo "$1 endete mit $rc: $(cat "$WORK/err")" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f\n", b - a}'
}
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
declare -A T=()
for r in $(seq 1 "$RUNS"); do
  for side in qpsql qodbc wine; do
    T[$side]+="$(once $side) "
  done
done
for side in qpsql qodbc wine; do
  printf '%-6s %s s (Median), Läufe: %s\n' "$side" "$(tr ' ' '\n' <<<"${T[$side]}" | grep . | median)" "${T[$side]}"
done
mo=$(tr ' ' '\n' <<<"${T[qodbc]}" | grep . | median)
mw=$(tr ' ' '\n' <<<"${T[wine]}" | grep . | median)
printf 'vk_headless.exe unter Wine / vk_headless unter Linux (beide QODBC): %.2f (eine Zahl für Wine, keine für Windows)\n' \
  "$(awk -v a="$mo" -v b="$mw" 'BEGIN {print b / a}')"
