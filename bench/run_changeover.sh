#!/usr/bin/env bash
# Changeover at scale: the program's whole run (tools/vk_headless, all seven categories, every
# option box, both online flags on) with its run journal, the same run without the journal
# (setting OhneJournal), and psql running the changeover's own statements, rewritten the same way,
# on the same data; each on a fresh copy of the data, in turn. After the journalled run its undo
# (--rueckgaengig) is timed on the same copy, and the counts before the question are read from its
# protocol.
#
#   bash bench/run_changeover.sh [--rounds N] [--keep] [--scale CLIENTS,ORDERS,STANDING]
#     --rounds N   rounds of program + psql (default 2)
#     --keep       keep the generated database (reused on the next run with the same scale)
#     --scale      per generated office (default 100000,1000000,100000); two offices are
#                  generated, the first is moved onto the second
#
# The statements for psql come from the first program run: the protocol's statements
# (bench/ProtocolSql.cpp), then the statements of the synchronisation (service agreements, portal
# outbox) exactly as the server logged them for that run (log_statement = all for the program's
# login on that copy only). The row counts that psql reports must equal the protocol's, or the
# script fails.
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
[[ $SCALE =~ ^[0-9]+,[0-9]+,[0-9]+$ ]] || { echo "--scale erwartet drei Zahlen, z. B. 100000,1000000,100000" >&2; exit 2; }
IFS=, read -r NC NO NS <<<"$SCALE"

DB=vemo_bench_co_${NC}_${NO}_${NS}
RUN_DB=vemo_bench_co_run
APP_DIR=${VK_APP_DIR:-$ROOT/build/app}
WORK=$(mktemp -d /tmp/vk-bench-co.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

bash "$ROOT/scripts/db.sh" status >/dev/null || bash "$ROOT/scripts/db.sh" start
eval "$(bash "$ROOT/scripts/db.sh" env)"
VK_BUILD_DIR=$APP_DIR bash "$ROOT/scripts/build.sh" app >/dev/null
DEMO_USER=$(sed -n 's/^DemoBenutzer=//p' "$ROOT/config/demo.ini" | head -1)
DEMO_PASSWORD=$(sed -n 's/^DemoPasswort=//p' "$ROOT/config/demo.ini" | head -1)

adm() { bash "$ROOT/scripts/db.sh" psql "$@"; }
SERVER_LOG=${VEMO_PG_DIR:-/tmp/vemo-pg-$(id -un)}/server.log

# From the server log (prefix "%m [%p] "): every statement of each connection that prepared a
# statement of the synchronisation, in the order sent, each connection's own prepared statements
# dropped after it.
sync_statements() {
  awk '
    function flush() {
      if (text == "") return
      if (!(pid in seen)) { seen[pid] = 1; order[++npids] = pid }
      stmts[pid, ++count[pid]] = text
      if (text ~ /^PREPARE qpsqlpstmt_[0-9a-f]+ AS (UPDATE dbo\.tServicevereinbarung |INSERT INTO dbo\.tPortalAusgang )/) sync[pid] = 1
      text = ""
    }
    /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] / {
      flush()
      if (match($0, / \[[0-9]+\] LOG:  statement: /)) {
        head = substr($0, 1, RSTART + RLENGTH - 1)
        pid = head; sub(/^.* \[/, "", pid); sub(/\].*$/, "", pid)
        text = substr($0, RSTART + RLENGTH)
      }
      next
    }
    text != "" { text = text "\n" $0 }
    END {
      flush()
      for (i = 1; i <= npids; i++) {
        p = order[i]
        if (!(p in sync)) continue
        for (j = 1; j <= count[p]; j++) print stmts[p, j] ";"
        print "DEALLOCATE ALL;"
      }
    }' "$1"
}
now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }

exists=$(adm -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$DB'")
if [ "$exists" != 1 ]; then
  echo "Erzeuge $DB: zwei Kanzleien mit je $NC Mandanten, $NO Aufträgen, $NS Daueraufträgen ..."
  t0=$(now)
  adm -d postgres -c "CREATE DATABASE $DB TEMPLATE ${VEMO_PG_TEMPLATE:-vemo_template}"
  if ! adm -d $DB -c "SET client_min_messages = warning" \
      -c "SELECT count(*) FROM dbo.vk_generate(2, $NC, $NO, $NS)" \
      -c "INSERT INTO dbo.tSystemParameter (Nr, Wert) VALUES (156, '2'), (159, '2')
            ON CONFLICT (Nr) DO UPDATE SET Wert = EXCLUDED.Wert" \
      -c "VACUUM ANALYZE" >/dev/null; then
    adm -d postgres -c "DROP DATABASE IF EXISTS $DB"
    exit 1
  fi
  echo "erzeugt in $(secs "$t0" "$(now)") s"
fi
read -r FROM TO < <(adm -d $DB -tA -F ' ' -c "SELECT min(Nr), max(Nr) FROM (SELECT Nr FROM dbo.V_QVR_System_Stammdaten_Kanzleien ORDER BY Id DESC LIMIT 2) k")
size=$(adm -d postgres -tAc "SELECT pg_size_pretty(pg_database_size('$DB'))")
echo "Daten: $DB ($size), von Kanzlei Nr. $FROM auf Nr. $TO"

fresh_copy() {
  adm -d postgres -c "DROP DATABASE IF EXISTS $RUN_DB" -c "CREATE DATABASE $RUN_DB TEMPLATE $DB STRATEGY = FILE_COPY"
  # The scheduler's heartbeat must be recent, or the program blocks the changeover at start.
  adm -d $RUN_DB -c "UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'" >/dev/null
  sync
}

HOME_DIR=$WORK/suite
bash "$ROOT/scripts/suite-home.sh" "$HOME_DIR" $RUN_DB
# The same run without the run journal: the only difference is the setting.
HOME_NJ=$WORK/suite-ohne-journal
bash "$ROOT/scripts/suite-home.sh" "$HOME_NJ" $RUN_DB
printf '\n[Kanzleiumstellung]\nOhneJournal=1\n' >>"$HOME_NJ/VemoSuite.ini"

run_program() { # $1: round, $2: suite home (default: with the journal)
  local home=${2:-$HOME_DIR}
  fresh_copy
  if [ "$1" = 0 ]; then
    adm -d postgres -c "ALTER ROLE $VEMO_PG_APP IN DATABASE $RUN_DB SET log_statement = 'all'" >/dev/null
    LOG_FROM=$(($(wc -l <"$SERVER_LOG") + 1))
  fi
  local t0 t1 rc=0
  t0=$(now)
  VK_PASSWORT=$DEMO_PASSWORD "$APP_DIR/tools/vk_headless" --suite-home="$home" --benutzer="$DEMO_USER" \
    --von="$FROM" --auf="$TO" --kategorien=0,1,2,3,4,5,6 --papierkorb --mandant-bis \
    --inkl-beendete-vp --inkl-beendete-sa --inkl-ohne-berechnung --inkl-nie-fakturiert --jahr=0 --umstellung \
    >"$WORK/program-$1.out" 2>"$WORK/program-$1.err" || rc=$?
  t1=$(now)
  if [ $rc != 0 ]; then
    echo "Programmlauf $1 endete mit $rc:" >&2
    cat "$WORK/program-$1.err" >&2
    exit 1
  fi
  PROTOCOL=$(tail -1 "$WORK/program-$1.out")
  secs "$t0" "$t1"
}

# The driver on the journalled run's copy, timed; its output in $WORK/NAME.out and .err, a failure
# ends the bench. $1: NAME, $2: what it is (for the failure), the rest: the driver's action.
timed_driver() {
  local name=$1 what=$2 t0 t1 rc=0
  shift 2
  t0=$(now)
  VK_PASSWORT=$DEMO_PASSWORD "$APP_DIR/tools/vk_headless" --suite-home="$HOME_DIR" --benutzer="$DEMO_USER" \
    "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" || rc=$?
  t1=$(now)
  if [ $rc != 0 ]; then
    echo "$what endete mit $rc:" >&2
    cat "$WORK/$name.err" >&2
    exit 1
  fi
  secs "$t0" "$t1"
}
# The undo of the journalled run on its copy (run 1 of the copy's journal).
run_undo() { timed_driver "undo-$1" "Rückgängig-Lauf $1" --rueckgaengig=1; }

# From the protocol: the counts before the question (from the first count to the first statement
# of what stays behind), what stays behind (from there to the run's journal row), the check after
# the run (from its first statement to the lock given back): seconds in protocol $1 from the first entry of procedure $2 to the first entry after it that the
# awk condition $3 takes.
span() {
  awk -F'\t' -v from="$2" '
    function t(s,  a) { split(substr(s, 12, 12), a, ":"); return a[1] * 3600 + a[2] * 60 + a[3] }
    $3 == from && !c0 { c0 = t($1); next }
    c0 && ('"$3"') { printf "%.3f", t($1) - c0; exit }
  ' "$1"
}
count_time() { span "$1" "Zählung" '$3 == "Auswirkung"'; }
impact_time() { span "$1" "Auswirkung" '$3 == "Umstellungsjournal" && $4 ~ /^INSERT INTO dbo.tUmstellungLauf/'; }
check_time() { span "$1" "Nachprüfung" '$3 == "Umstellungssperre"'; }

# What stays behind with the window's default options (no box ticked, the year 2000), all seven
# categories: the run above opens every box, so nothing can stay and its own count is trivial. On
# the journalled run's copy after its undo (the data as before the run); the whole call, and from
# its protocol the count alone (to its first statement that lists the rows) and the list.
run_impact() { timed_driver "impact-$1" "Auswirkung $1" --von="$FROM" --kategorien=0,1,2,3,4,5,6 --auswirkung; }
impact_parts() { # $1: protocol of run_impact; prints the count's seconds and the list's
  awk -F'\t' '
    function t(s,  a) { split(substr(s, 12, 12), a, ":"); return a[1] * 3600 + a[2] * 60 + a[3] }
    $3 == "Auswirkung" && !c0 { c0 = t($1) }
    $3 == "Auswirkung" && c0 && !l0 && $4 !~ /COUNT\(\*\) AS Anzahl/ { l0 = t($1) }
    c0 { last = t($1) }
    END { printf "%.3f %.3f\n", l0 - c0, last - l0 }
  ' "$1"
}

# The check of the journalled run by itself (--pruefen=1, with the program's start), on its copy.
run_check() { timed_driver "check-$1" "Nachprüfung $1" --pruefen=1; }

run_psql() { # $1: round
  fresh_copy
  local t0 t1
  t0=$(now)
  psql -X -v ON_ERROR_STOP=1 -h "$VEMO_PG_SOCKET" -p "$VEMO_PG_PORT" -U "$VEMO_PG_APP" -d $RUN_DB \
    -f "$WORK/run-timed.sql" >"$WORK/psql-$1.out"
  t1=$(now)
  secs "$t0" "$t1"
}

# From the protocol: each statement's time (its entry to the next one: the statement, reading its
# rows, the count entry), then the time before the first changeover statement (start-up, office
# list, scheduler check) and the time after the last count (the synchronisation).
program_times() {
  awk -F'\t' '
    function t(s,  a) { split(substr(s, 12, 12), a, ":"); return a[1] * 3600 + a[2] * 60 + a[3] }
    NR == 1 { first = t($1) }
    # The entries of the run lock, the journal and the counts stand between a statement and its
    # result entry: the time of a statement runs to its own result, the work of the journal included.
    # The check after the run is timed on its own (check_time).
    checked { next }
    $3 == "Nachprüfung" { checked = 1; next }
    # The lock-wait question runs on a timer while a statement runs: it is not a statement of the run.
    $3 == "Umstellungssperre" || $3 == "Umstellungsjournal" || $3 == "Zählung" || $3 == "Auswirkung" || $3 ~ /Sperrprüfung$/ { last = t($1); next }
    pending { printf "%s\t%.3f\n", proc, t($1) - ts; pending = 0 }
    $2 == 1 && toupper($4) ~ /^ *(SELECT|UPDATE|INSERT|DELETE) / {
      pending = 1; ts = t($1); proc = $3
      if (!started && $3 != "mShowKanzleien") { started = 1; startup = ts - first } }
    $3 == "ExecuteSql" { lastcount = t($1) }
    { last = t($1) }
    END { printf "(Start bis zur ersten Umstellungsanweisung)\t%.3f\n(Synchronisation)\t%.3f\n", startup, last - lastcount }
  ' "$1"
}

# Round 0, not timed: the program with the server logging its login's statements (the log costs
# time), for the statements that psql runs and the row counts it must report.
echo "Vorlauf: Programm mit Anweisungsprotokoll des Servers ..."
run_program 0 >/dev/null
PROTOCOL=$(tail -1 "$WORK/program-0.out")
"$APP_DIR/bench/vk_protocol_sql" "$PROTOCOL" >"$WORK/run.sql"
tail -n +"$LOG_FROM" "$SERVER_LOG" >"$WORK/server.log"
sync_statements "$WORK/server.log" >"$WORK/sync.sql"
if ! grep -q 'tServicevereinbarung' "$WORK/sync.sql"; then
  echo "Die Anweisungen der Synchronisation fehlen im Serverprotokoll ($SERVER_LOG)." >&2
  exit 1
fi
{ echo '\timing on'; cat "$WORK/run.sql"; echo '\echo vk-synchronisation'; cat "$WORK/sync.sql"; } >"$WORK/run-timed.sql"
awk -F'\t' '$3 == "ExecuteSql" && $4 ~ /^Umstellung: [0-9]+ Datensätze umgestellt$/ {split($4, a, " "); print a[2]}' \
  "$PROTOCOL" >"$WORK/counts-program"
reads=$(awk -F'\t' '$4 ~ / Datensätze gelesen$/ {split($4, a, " "); s += a[1]} END {print s + 0}' "$PROTOCOL")
sync_lines=$(awk -F'\t' '$3 == "mSendKanzleiToServiceagreements" || $3 == "mSendMandantenToZez" {print $4}' "$PROTOCOL")

P=()
N=()
Q=()
R=()
C=()
U=()
A=()
K=()
KS=()
I=()
IC=()
for r in $(seq 1 "$ROUNDS"); do
  P+=("$(run_program "$r")")
  PROTOCOL=$(tail -1 "$WORK/program-$r.out")
  C+=("$(count_time "$PROTOCOL")")
  A+=("$(impact_time "$PROTOCOL")")
  K+=("$(check_time "$PROTOCOL")")
  KS+=("$(run_check "$r")")
  U+=("$(run_undo "$r")")
  I+=("$(run_impact "$r")")
  read -r ic il < <(impact_parts "$(tail -1 "$WORK/impact-$r.out")")
  IC+=("$ic")
  N+=("$(run_program "nj$r" "$HOME_NJ")")
  Q+=("$(run_psql "$r")")
  sed -n '/^vk-synchronisation$/q; s/^UPDATE \([0-9]*\)$/\1/p' "$WORK/psql-$r.out" >"$WORK/counts-psql"
  if ! cmp -s "$WORK/counts-program" "$WORK/counts-psql"; then
    echo "Zeilenzahlen von Programm und psql weichen ab:" >&2
    paste "$WORK/counts-program" "$WORK/counts-psql" >&2
    exit 1
  fi
  program_times "$PROTOCOL" >"$WORK/p-$r.times"
  # psql: one line per protocol statement, none for the start, the synchronisation summed.
  awk '/^vk-synchronisation$/ {sync = 1; next}
       /^Time: / {t = $2 / 1000; if (sync) st += t; else printf "%.3f\n", t}
       END {printf "\n%.3f\n", st}' "$WORK/psql-$r.out" >"$WORK/q-$r.times"
  R+=("$(awk -v q="${Q[-1]}" 'NR > 1 && prev == "" {s = $1} {prev = $0} END {printf "%.3f", q - s}' "$WORK/q-$r.times")")
  printf 'Runde %s: Programm mit Journal %.2f s (davon Zählung %.2f s, Auswirkung %.2f s, Nachprüfung %.2f s), ohne Journal %.2f s, psql %.2f s (ohne die Synchronisation %.2f s); --pruefen %.2f s; Rückgängig %.2f s; --auswirkung mit den Vorgaben %.2f s (Zählung %.2f s, Liste %.2f s, %s Zeilen)\n' \
    "$r" "${P[-1]}" "${C[-1]}" "${A[-1]}" "${K[-1]}" "${N[-1]}" "${Q[-1]}" "${R[-1]}" "${KS[-1]}" "${U[-1]}" \
    "${I[-1]}" "$ic" "$il" "$(($(grep -c . "$WORK/impact-$r.out") - 2))"
done
adm -d postgres -c "DROP DATABASE IF EXISTS $RUN_DB"
[ $KEEP = 1 ] || adm -d postgres -c "DROP DATABASE IF EXISTS $DB"

echo
echo "Je Anweisung (Median über die Runden, Sekunden):"
MED='function med(v, n,  i, j, x) { for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j > 0 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
                                  return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'
paste "$WORK"/p-*.times | awk -F'\t' "$MED"' {n = 0; for (i = 2; i <= NF; i += 2) v[++n] = $i; printf "%-45s %8.3f\n", $1, med(v, n)}' >"$WORK/p.med"
paste "$WORK"/q-*.times | awk "$MED"' NF == 0 {print ""; next} {n = 0; for (i = 1; i <= NF; i++) v[++n] = $i; printf "%8.3f\n", med(v, n)}' >"$WORK/q.med"
printf '%-45s %8s %8s\n' "" Programm psql
paste -d' ' "$WORK/p.med" "$WORK/q.med" | sed 's/ *$//'

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
mp=$(median "${P[@]}")
mq=$(median "${Q[@]}")
echo
echo "Anweisungen: $(grep -c -E '^(\\g|.*;$)' "$WORK/run.sql"), Zeilen umgestellt: $(awk '{s += $1} END {print s + 0}' "$WORK/counts-program"), Schlüssel gelesen: $reads"
echo "$sync_lines" | sed 's/^/Synchronisation: /'
mn=$(median "${N[@]}")
mc=$(median "${C[@]}")
mu=$(median "${U[@]}")
ma=$(median "${A[@]}")
mk=$(median "${K[@]}")
mks=$(median "${KS[@]}")
mi=$(median "${I[@]}")
mic=$(median "${IC[@]}")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
echo
printf '%-52s %10s %10s %10s\n' "Median über die Runden" "Sekunden" "Verhältnis" "Ziel"
printf '%-52s %10.2f %10s %10s\n' "Programm mit Journal" "$mp" "" ""
printf '%-52s %10.2f %10s %10s\n' "Programm ohne Journal" "$mn" "$(ratio "$mp" "$mn")" "<= 1.25"
printf '%-52s %10.2f %10s %10s\n' "psql, Anweisungen der Umstellung und Synchronisation" "$mq" "$(ratio "$mp" "$mq")" "<= 1.5"
printf '%-52s %10.2f %10s %10s\n' "Zählung vor der Frage (Anteil am Lauf mit Journal)" "$mc" "$(ratio "$mc" "$mp")" "<= 0.10"
printf '%-52s %10.2f %10s %10s\n' "Auswirkung vor der Frage (Anteil am Lauf)" "$ma" "$(ratio "$ma" "$mp")" "<= 0.15"
printf '%-52s %10.2f %10s %10s\n' "Auswirkung mit den Vorgaben: Zählung (zum Lauf)" "$mic" "$(ratio "$mic" "$mp")" "<= 0.15"
printf '%-52s %10.2f %10s %10s\n' "--auswirkung mit den Vorgaben, ganz (zum Lauf)" "$mi" "$(ratio "$mi" "$mp")" ""
printf '%-52s %10.2f %10s %10s\n' "Nachprüfung am Ende (Anteil am Lauf)" "$mk" "$(ratio "$mk" "$mp")" "<= 0.15"
printf '%-52s %10.2f %10s %10s\n' "--pruefen mit Programmstart (zum Lauf)" "$mks" "$(ratio "$mks" "$mp")" ""
printf '%-52s %10.2f %10s %10s\n' "Rückgängig (zum Lauf mit Journal)" "$mu" "$(ratio "$mu" "$mp")" "<= 1.5"
echo
printf 'Median Programm %.2f s, psql %.2f s, Verhältnis %.3f\n' "$mp" "$mq" "$(awk -v p="$mp" -v q="$mq" 'BEGIN {print p / q}')"
ratios=()
for i in "${!P[@]}"; do ratios+=("$(awk -v p="${P[$i]}" -v q="${Q[$i]}" 'BEGIN {printf "%.3f", p / q}')"); done
printf 'Verhältnis je Runde (Programm und psql abwechselnd auf gleichen Daten): %s; Median %.3f\n' "${ratios[*]}" "$(median "${ratios[@]}")"
mr=$(median "${R[@]}")
printf 'Zum Vergleich psql nur mit den Anweisungen des Protokolls (ohne die Synchronisation): %.2f s, Verhältnis %.3f\n' "$mr" "$(awk -v p="$mp" -v q="$mr" 'BEGIN {print p / q}')"
