#!/usr/bin/env bash
# The changeover at scale on the T-SQL test engine (scripts/tds.sh), as an office PC reaches SQL
# Server: the program's whole run (tools/vk_headless through QODBC and FreeTDS, T-SQL, all seven
# categories, every option box, both online flags on, with its run journal), beside a plain ODBC
# client sending the changeover's statements of that run (the protocol's, unchanged) on the same
# server as the program's login, each on a fresh copy of the same generated office, in turn (tsql
# answers no row counts, so it is unixODBC's isql over the same FreeTDS driver). The
# row counts of both must be the same, or the script fails. After the program's run its check
# (--pruefen) and its undo (--rueckgaengig) are timed on its copy.
#
#   bash bench/run_changeover_tds.sh [--rounds N] [--keep] [--scale CLIENTS,ORDERS,STANDING]
#     --keep   keep the generated database (reused on the next run with the same scale)
#
# The office is made by db/generate.sql, run on the engine's PostgreSQL side in the database's
# schema (scripts/tds.sh generate): the same rows as bench/run_changeover.sh makes on the local
# cluster. isql gets no statements of the synchronisation (the program binds them): besides the whole
# run the script prints the program's time from its first changeover statement to its last count,
# which is what isql does.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROUNDS=2
KEEP=0
SCALE=100000,1000000,100000
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) ROUNDS=$2; shift ;;
    --keep) KEEP=1 ;;
    --scale) SCALE=$2; shift ;;
    *) echo "Aufruf: $0 [--rounds N] [--keep] [--scale MANDANTEN,AUFTRAEGE,DAUERAUFTRAEGE]" >&2; exit 2 ;;
  esac
  shift
done
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || { echo "--rounds erwartet eine Zahl ab 1" >&2; exit 2; }
[[ $SCALE =~ ^[0-9]+,[0-9]+,[0-9]+$ ]] || { echo "--scale erwartet drei Zahlen" >&2; exit 2; }
IFS=, read -r NC NO NS <<<"$SCALE"

DB=vemo_bench_tds_${NC}_${NO}_${NS}
RUN_DB=vemo_bench_tds_run
APP_DIR=${VK_APP_DIR:-$ROOT/build/app}
WORK=$(mktemp -d /tmp/vk-bench-tds.XXXXXX)
TDS() { bash "$ROOT/scripts/tds.sh" "$@"; }
cleanup() {
  rm -rf "$WORK"
  TDS drop $RUN_DB >/dev/null 2>&1 || true
  [ "$KEEP" = 1 ] || TDS drop "$DB" >/dev/null 2>&1 || true
}
trap cleanup EXIT

bash "$ROOT/scripts/db.sh" status >/dev/null || bash "$ROOT/scripts/db.sh" start
eval "$(bash "$ROOT/scripts/db.sh" env)"
VK_BUILD_DIR=$APP_DIR bash "$ROOT/scripts/build.sh" app >/dev/null
TDS status >/dev/null || TDS start
eval "$(TDS env)"
[ "$(TDS psql -d babelfish_db -tAc "SELECT 1 FROM pg_namespace WHERE nspname = '${VEMO_TDS_SEED}_dbo'")" = 1 ] \
  || VEMO_PWHASH="$APP_DIR/tools/vk_pwhash" TDS seed
APP_PW=$(TDS app-password)
ADMIN_PW=$(sed -n 's/^admin=//p' "$VEMO_TDS_PASSFILE")
DEMO_USER=$(sed -n 's/^DemoBenutzer=//p' "$ROOT/config/demo.ini" | head -1)
DEMO_PASSWORD=$(sed -n 's/^DemoPasswort=//p' "$ROOT/config/demo.ini" | head -1)
now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }
# T-SQL on database $1, as the engine's administrator.
tsql_admin() { TDSVER=7.4 tsql -H 127.0.0.1 -p "$VEMO_TDS_PORT" -U "$VEMO_TDS_ADMIN" -P "$ADMIN_PW" -D "$1" 2>&1; }

if [ "$(TDS psql -d babelfish_db -tAc "SELECT 1 FROM pg_namespace WHERE nspname = '${DB}_dbo'")" != 1 ]; then
  echo "Erzeuge $DB: zwei Kanzleien mit je $NC Mandanten, $NO Aufträgen, $NS Daueraufträgen ..."
  t0=$(now)
  TDS copy "$DB"
  TDS generate "$DB" "$NC" "$NO" "$NS" >/dev/null
  printf "UPDATE dbo.tSystemParameter SET Wert = N'2' WHERE Nr IN (156, 159)\nGO\n" | tsql_admin "$DB" >/dev/null
  echo "erzeugt in $(secs "$t0" "$(now)") s"
fi
read -r FROM TO < <(printf "SELECT CONCAT(MIN(Nr), ' ', MAX(Nr)) FROM (SELECT TOP (2) Nr FROM dbo.V_QVR_System_Stammdaten_Kanzleien ORDER BY Id DESC) k\nGO\n" \
  | tsql_admin "$DB" | grep -E '^[0-9]+ [0-9]+$')
echo "Daten: $DB ($(TDS psql -d babelfish_db -tAc "SELECT pg_size_pretty(sum(pg_total_relation_size(c.oid))) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '${DB}_dbo' AND c.relkind = 'r'")), von Kanzlei Nr. $FROM auf Nr. $TO"

fresh_copy() {
  TDS copy $RUN_DB "$DB"
  printf 'UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = DATEADD(DAY, 1, SYSDATETIMEOFFSET())\nGO\n' | tsql_admin $RUN_DB >/dev/null
  sync
}
HOME_DIR=$WORK/suite
VEMO_SUITE_DRIVER=TDS bash "$ROOT/scripts/suite-home.sh" "$HOME_DIR" $RUN_DB

driver() { # $1: name, the rest: the driver's action; prints its seconds
  local name=$1 t0 t1 rc=0
  shift
  t0=$(now)
  VK_PASSWORT=$DEMO_PASSWORD VEMO_DB_PASSWORD=$APP_PW "$APP_DIR/tools/vk_headless" --suite-home="$HOME_DIR" \
    --benutzer="$DEMO_USER" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" || rc=$?
  t1=$(now)
  # The check may find deviations (exit code 3); anything else is a failure of the bench.
  if [ $rc != 0 ] && { [ $rc != 3 ] || [ "$name" = "${name#check}" ]; }; then
    echo "$name endete mit $rc:" >&2
    cat "$WORK/$name.err" >&2
    exit 1
  fi
  secs "$t0" "$t1"
}
run_program() {
  fresh_copy
  driver "program-$1" --von="$FROM" --auf="$TO" --kategorien=0,1,2,3,4,5,6 --papierkorb --mandant-bis \
    --inkl-beendete-vp --inkl-beendete-sa --inkl-ohne-berechnung --inkl-nie-fakturiert --jahr=0 --umstellung
}
# From the program's protocol: seconds from its first changeover statement to its last count.
statements_time() {
  awk -F'\t' '
    function t(s,  a) { split(substr(s, 12, 12), a, ":"); return a[1] * 3600 + a[2] * 60 + a[3] }
    $3 ~ /^mConvert/ && !s0 { s0 = t($1) }
    $3 == "ExecuteSql" { last = t($1) }
    END { printf "%.3f", last - s0 }' "$1"
}
run_tsql() {
  fresh_copy
  local t0 t1
  t0=$(now)
  isql -b -k "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=$VEMO_TDS_PORT;DATABASE=$RUN_DB;UID=$VEMO_TDS_APP;PWD={$APP_PW};TDS_Version=7.4;ClientCharset=UTF-8;Encryption=require;" \
    <"$WORK/run.sql" >"$WORK/tsql-$1.out" 2>"$WORK/tsql-$1.err"
  t1=$(now)
  if grep -q 'ERROR' "$WORK/tsql-$1.out" "$WORK/tsql-$1.err"; then
    echo "isql meldet Fehler:" >&2; grep -h -A2 'ERROR' "$WORK/tsql-$1.out" "$WORK/tsql-$1.err" | head -10 >&2; exit 1
  fi
  secs "$t0" "$t1"
}

echo "Vorlauf: Programm, für die Anweisungen, die isql sendet ..."
run_program 0 >/dev/null
PROTOCOL=$(tail -1 "$WORK/program-0.out")
"$APP_DIR/bench/vk_protocol_sql" --tsql "$PROTOCOL" >"$WORK/run.sql"
awk -F'\t' '$3 == "ExecuteSql" && $4 ~ /^Umstellung: [0-9]+ Datensätze umgestellt$/ {split($4, a, " "); print a[2]}' \
  "$PROTOCOL" >"$WORK/counts-program"
# Which line of the script is an UPDATE, in order (isql answers each statement with its count).
awk '{print (toupper($1) == "UPDATE") ? "U" : "S"}' "$WORK/run.sql" >"$WORK/kinds"

P=() S=() Q=() K=() U=()
for r in $(seq 1 "$ROUNDS"); do
  P+=("$(run_program "$r")")
  S+=("$(statements_time "$(tail -1 "$WORK/program-$r.out")")")
  K+=("$(driver "check-$r" --pruefen=1)")
  U+=("$(driver "undo-$r" --rueckgaengig=1)")
  Q+=("$(run_tsql "$r")")
  sed -n 's/^SQLRowCount returns \(-\{0,1\}[0-9]*\)$/\1/p' "$WORK/tsql-$r.out" | paste -d' ' "$WORK/kinds" - \
    | awk '$1 == "U" {print $2}' >"$WORK/counts-tsql"
  if ! cmp -s "$WORK/counts-program" "$WORK/counts-tsql"; then
    echo "Zeilenzahlen von Programm und isql weichen ab:" >&2
    paste "$WORK/counts-program" "$WORK/counts-tsql" >&2
    exit 1
  fi
  echo "Runde $r: Programm ${P[-1]} s (Anweisungen ${S[-1]} s), isql ${Q[-1]} s, Nachprüfung ${K[-1]} s, Rückgängig ${U[-1]} s"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
mp=$(median "${P[@]}"); ms=$(median "${S[@]}"); mq=$(median "${Q[@]}"); mk=$(median "${K[@]}"); mu=$(median "${U[@]}")
echo
echo "T-SQL-Testmaschine, $ROUNDS Runde(n), Mediane:"
printf '  %-58s %9s s\n' "Programm, ganzer Lauf (mit Journal, Zählungen, Nachprüfung)" "$mp"
printf '  %-58s %9s s\n' "Programm, von der ersten Umstellungsanweisung bis zur Zählung" "$ms"
printf '  %-58s %9s s\n' "isql (unixODBC + FreeTDS), dieselben Anweisungen" "$mq"
printf '  %-58s %9s\n' "Verhältnis Anweisungen Programm / isql" "$(awk -v a="$ms" -v b="$mq" 'BEGIN {printf "%.2f", a / b}')"
printf '  %-58s %9s\n' "Verhältnis ganzer Lauf / isql" "$(awk -v a="$mp" -v b="$mq" 'BEGIN {printf "%.2f", a / b}')"
printf '  %-58s %9s s\n' "Nachprüfung (--pruefen)" "$mk"
printf '  %-58s %9s s\n' "Rückgängig (--rueckgaengig)" "$mu"
printf '  %-58s %9s\n' "Zeilenzahlen gleich" "$(wc -l <"$WORK/counts-program") UPDATE"
