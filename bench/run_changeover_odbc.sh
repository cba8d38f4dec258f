#!/usr/bin/env bash
# The changeover at scale through both Qt drivers, side by side in one run: the program's whole run
# (tools/vk_headless, all seven categories, every option box, both online flags on) once through
# QPSQL and once through QODBC (unixODBC + psqlODBC, Dialekt=PostgreSQL) per round, alternately,
# each on a fresh copy of the same generated data (the one of bench/run_changeover.sh). The row
# counts of both protocols must be the same, or the script fails.
#
#   bash bench/run_changeover_odbc.sh [--rounds N] [--keep] [--scale CLIENTS,ORDERS,STANDING] [--wine]
#     --keep   keep the generated database (reused on the next run with the same scale)
#     --wine   a third run per round: the Windows program (build/windows/tools/vk_headless.exe,
#              scripts/windows.sh build) under Wine through QODBC (Wine's odbc32 hands its calls to the
#              same unixODBC and psqlODBC). Wine adds its own layer: a figure for Wine, not for Windows.
#
# Besides the whole runs, it prints per procedure of the protocol the time from its entry to the
# next entry (the statement with reading its rows, and the count), summed over the rounds, so a
# difference between the drivers shows where it arises.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROUNDS=3
KEEP=0
WINE_TOO=0
SCALE=100000,1000000,100000
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) ROUNDS=$2; shift ;;
    --keep) KEEP=1 ;;
    --scale) SCALE=$2; shift ;;
    --wine) WINE_TOO=1 ;;
    *) echo "Aufruf: $0 [--rounds N] [--keep] [--scale MANDANTEN,AUFTRAEGE,DAUERAUFTRAEGE] [--wine]" >&2; exit 2 ;;
  esac
  shift
done
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || { echo "--rounds erwartet eine Zahl ab 1" >&2; exit 2; }
[[ $SCALE =~ ^[0-9]+,[0-9]+,[0-9]+$ ]] || { echo "--scale erwartet drei Zahlen" >&2; exit 2; }
IFS=, read -r NC NO NS <<<"$SCALE"

DB=vemo_bench_co_${NC}_${NO}_${NS}
RUN_DB=vemo_bench_co_run
APP_DIR=${VK_APP_DIR:-$ROOT/build/app}
WORK=$(mktemp -d /tmp/vk-bench-odbc.XXXXXX)
cleanup() {
  rm -rf "$WORK"
  bash "$ROOT/scripts/db.sh" psql -d postgres -c "DROP DATABASE IF EXISTS vemo_bench_co_run" >/dev/null 2>&1 || true
  [ "$KEEP" = 1 ] || bash "$ROOT/scripts/db.sh" psql -d postgres -c "DROP DATABASE IF EXISTS $DB" >/dev/null 2>&1 || true
}
trap cleanup EXIT

bash "$ROOT/scripts/db.sh" status >/dev/null || bash "$ROOT/scripts/db.sh" start
eval "$(bash "$ROOT/scripts/db.sh" env)"
VK_BUILD_DIR=$APP_DIR bash "$ROOT/scripts/build.sh" app >/dev/null
DEMO_USER=$(sed -n 's/^DemoBenutzer=//p' "$ROOT/config/demo.ini" | head -1)
DEMO_PASSWORD=$(sed -n 's/^DemoPasswort=//p' "$ROOT/config/demo.ini" | head -1)
adm() { bash "$ROOT/scripts/db.sh" psql "$@"; }
now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }

if [ "$(adm -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$DB'")" != 1 ]; then
  echo "Erzeuge $DB: zwei Kanzleien mit je $NC Mandanten, $NO Aufträgen, $NS Daueraufträgen ..."
  adm -d postgres -c "CREATE DATABASE $DB TEMPLATE ${VEMO_PG_TEMPLATE:-vemo_template}"
  if ! adm -d $DB -c "SET client_min_messages = warning" -c "SELECT count(*) FROM dbo.vk_generate(2, $NC, $NO, $NS)" \
      -c "INSERT INTO dbo.tSystemParameter (Nr, Wert) VALUES (156, '2'), (159, '2')
            ON CONFLICT (Nr) DO UPDATE SET Wert = EXCLUDED.Wert" -c "VACUUM ANALYZE" >/dev/null; then
    adm -d postgres -c "DROP DATABASE IF EXISTS $DB"
    exit 1
  fi
fi
read -r FROM TO < <(adm -d $DB -tA -F ' ' -c "SELECT min(Nr), max(Nr) FROM (SELECT Nr FROM dbo.V_QVR_System_Stammdaten_Kanzleien ORDER BY Id DESC LIMIT 2) k")
echo "Daten: $DB ($(adm -d postgres -tAc "SELECT pg_size_pretty(pg_database_size('$DB'))")), von Kanzlei Nr. $FROM auf Nr. $TO"

VEMO_SUITE_DRIVER=QPSQL bash "$ROOT/scripts/suite-home.sh" "$WORK/qpsql" $RUN_DB
VEMO_SUITE_DRIVER=QODBC bash "$ROOT/scripts/suite-home.sh" "$WORK/qodbc" $RUN_DB
WIN_EXE=${VK_WINDOWS_DIR:-$ROOT/build/windows}/tools/vk_headless.exe
if [ "$WINE_TOO" = 1 ]; then
  [ -f "$WIN_EXE" ] || { echo "$WIN_EXE fehlt (bash scripts/windows.sh build)" >&2; exit 1; }
  VEMO_SUITE_DRIVER=QODBC bash "$ROOT/scripts/suite-home.sh" "$WORK/wine" $RUN_DB
  eval "$(bash "$ROOT/scripts/windows.sh" env)"
  bash "$ROOT/scripts/windows.sh" prefix
  wineserver -p
fi

run() { # $1: driver, $2: round; prints the seconds
  adm -d postgres -c "DROP DATABASE IF EXISTS $RUN_DB" -c "CREATE DATABASE $RUN_DB TEMPLATE $DB STRATEGY = FILE_COPY" >/dev/null
  adm -d $RUN_DB -c "UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'" >/dev/null
  sync
  local t0 t1 rc=0
  local args=(--benutzer="$DEMO_USER" --von="$FROM" --auf="$TO" --kategorien=0,1,2,3,4,5,6 --papierkorb --mandant-bis
    --inkl-beendete-vp --inkl-beendete-sa --inkl-ohne-berechnung --inkl-nie-fakturiert --jahr=0 --umstellung)
  t0=$(now)
  if [ "$1" = wine ]; then
    # The password on standard input: VK_… variables do not reach a Windows program under Wine.
    echo "$DEMO_PASSWORD" | QT_QPA_PLATFORM=offscreen /usr/lib/wine/wine64 "$WIN_EXE" --suite-home="Z:${WORK//\//\\}\\wine" "${args[@]}" \
      >"$WORK/$1-$2.out" 2>"$WORK/$1-$2.err" || rc=$?
    sed -i 's/\r$//' "$WORK/$1-$2.out"
  else
    VK_PASSWORT=$DEMO_PASSWORD "$APP_DIR/tools/vk_headless" --suite-home="$WORK/$1" "${args[@]}" \
      >"$WORK/$1-$2.out" 2>"$WORK/$1-$2.err" || rc=$?
  fi
  t1=$(now)
  if [ $rc != 0 ]; then
    echo "Lauf $1 $2 endete mit $rc:" >&2
    cat "$WORK/$1-$2.err" >&2
    exit 1
  fi
  # Counts of the protocol (changed and read rows, synchronisation), in order.
  local protocol
  protocol=$(ls -t "$WORK/$1/protokoll"/*.log | head -1)
  awk -F'\t' '$4 ~ /Datensätze (umgestellt|gelesen)$/ || $3 ~ /^mSend/ {print $3 "\t" $4}' "$protocol" >"$WORK/$1-$2.counts"
  # Per procedure: the time from each of its entries to the next entry.
  awk -F'\t' 'function t(s,  a) { split(substr(s, 12, 12), a, ":"); return a[1] * 3600 + a[2] * 60 + a[3] }
    NR > 1 { d[proc] += t($1) - ts } { proc = $3; ts = t($1) }
    END { for (p in d) printf "%s\t%.3f\n", p, d[p] }' "$protocol" >>"$WORK/$1.times"
  secs "$t0" "$t1"
}

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
P=()
O=()
W=()
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {print b / a}'; }
for r in $(seq 1 "$ROUNDS"); do
  P+=("$(run qpsql "$r")")
  O+=("$(run qodbc "$r")")
  [ "$WINE_TOO" = 1 ] && W+=("$(run wine "$r")")
  for d in qodbc $([ "$WINE_TOO" = 1 ] && echo wine); do
    if ! cmp -s "$WORK/qpsql-$r.counts" "$WORK/$d-$r.counts"; then
      echo "Die Protokolle von QPSQL und $d nennen verschiedene Zeilenzahlen:" >&2
      diff "$WORK/qpsql-$r.counts" "$WORK/$d-$r.counts" >&2 || true
      exit 1
    fi
  done
  printf 'Runde %s: QPSQL %.2f s, QODBC %.2f s (%.3f)' "$r" "${P[-1]}" "${O[-1]}" "$(ratio "${P[-1]}" "${O[-1]}")"
  [ "$WINE_TOO" = 1 ] && printf ', vk_headless.exe unter Wine (QODBC) %.2f s (%.3f zu QODBC unter Linux)' "${W[-1]}" \
    "$(ratio "${O[-1]}" "${W[-1]}")"
  echo
done
echo "Zeit je Prozedur des Protokolls, Summe über $ROUNDS Runden (QPSQL / QODBC, Sekunden):"
for d in qpsql qodbc $([ "$WINE_TOO" = 1 ] && echo wine); do
  awk -F'\t' '{s[$1] += $2} END {for (p in s) printf "%s\t%.2f\n", p, s[p]}' "$WORK/$d.times" | sort >"$WORK/$d.sum"
done
join -t $'\t' "$WORK/qpsql.sum" "$WORK/qodbc.sum" | awk -F'\t' '$2 + $3 >= 0.5 {printf "  %-45s %8.2f %8.2f\n", $1, $2, $3}'
R=()
for i in "${!P[@]}"; do R+=("$(awk -v a="${P[$i]}" -v b="${O[$i]}" 'BEGIN {print b / a}')"); done
mp=$(printf '%s\n' "${P[@]}" | median)
mo=$(printf '%s\n' "${O[@]}" | median)
printf 'Median: QPSQL %.2f s, QODBC %.2f s, QODBC / QPSQL %.3f (Median der Verhältnisse je Runde %.3f); gleiche Zeilenzahlen in %s Runden (%s Einträge)\n' \
  "$mp" "$mo" "$(awk -v a="$mp" -v b="$mo" 'BEGIN {print b / a}')" "$(printf '%s\n' "${R[@]}" | median)" "$ROUNDS" \
  "$(wc -l <"$WORK/qpsql-1.counts")"
if [ "$WINE_TOO" = 1 ]; then
  mw=$(printf '%s\n' "${W[@]}" | median)
  printf 'Median unter Wine: vk_headless.exe %.2f s, zu QODBC unter Linux %.3f (eine Zahl für Wine, keine für Windows)\n' \
    "$mw" "$(ratio "$mo" "$mw")"
  wineserver -k || true
fi
