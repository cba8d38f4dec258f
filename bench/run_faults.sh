#!/usr/bin/env bash
# Fault runs of the changeover on a cluster of their own (never the shared one):
#
#  1. Kill: the headless driver is killed with SIGKILL at a random moment of a changeover. Then
#     every statement of the program that the server completed (its own log, which writes a
#     statement's line only after it has run) must stand in the run's protocol, the run journal's
#     too, and the changeover's own statements in the same order (a step's UPDATE stands before
#     the journal statements of its transaction, which the server runs before it). Then the next
#     start finishes the killed run from its journal. Odd rounds move its rest with it
#     (--abschliessen): the moved tables and the synchronisation must then be those of the
#     undisturbed reference run. Even rounds only synchronise it (--abschliessen
#     --nur-synchronisieren): the portal outbox and the service agreements must equal those of an
#     undisturbed run of the same moves (the categories of the steps it committed, on a fresh
#     copy); then its rest is repeated (--wiederholen=1), after which the tables and the
#     synchronisation must be the reference run's. Last, a new run must end without problems and
#     leave exactly what one uninterrupted run leaves behind.
#  2. Restart: the server is restarted while a changeover statement runs, once with both online
#     flags off and once with them on. The statement that was running fails (kind 2); the next
#     ones wait for the server and run; the run ends with the closing question about problems,
#     no problem report and no crash.
#
#   bash bench/run_faults.sh [--kills N] [--seed S] [--scale CLIENTS,ORDERS,STANDING] [--keep-cluster]
#     --kills N       kill rounds (default 5)
#     --seed S        seed of the random kill moments (default: time)
#     --scale         per generated office (default 20000,200000,20000)
#     --keep-cluster  leave the fault cluster running afterwards (it is stopped otherwise)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KILLS=5
SEED=$(date +%s)
SCALE=20000,200000,20000
KEEP_CLUSTER=0
while [ $# -gt 0 ]; do
  case "$1" in
    --kills) KILLS=$2; shift ;;
    --seed) SEED=$2; shift ;;
    --scale) SCALE=$2; shift ;;
    --keep-cluster) KEEP_CLUSTER=1 ;;
    *) echo "Aufruf: $0 [--kills N] [--seed S] [--scale MANDANTEN,AUFTRAEGE,DAUERAUFTRAEGE] [--keep-cluster]" >&2; exit 2 ;;
  esac
  shift
done
[[ $KILLS =~ ^[0-9]+$ && $SEED =~ ^[0-9]+$ ]] || { echo "--kills und --seed erwarten Zahlen" >&2; exit 2; }
[[ $SCALE =~ ^[0-9]+,[0-9]+,[0-9]+$ ]] || { echo "--scale erwartet drei Zahlen" >&2; exit 2; }
IFS=, read -r NC NO NS <<<"$SCALE"

export VEMO_PG_DIR=${VEMO_FAULT_PG_DIR:-/tmp/vemo-pg-bench}
APP_DIR=${VK_APP_DIR:-$ROOT/build/app}
WORK=$(mktemp -d /tmp/vk-faults.XXXXXX)
DB=vemo_fault
db() { bash "$ROOT/scripts/db.sh" "$@"; }
adm() { db psql "$@"; }
now() { date +%s.%N; }
cleanup() {
  rm -rf "$WORK"
  [ $KEEP_CLUSTER = 1 ] || db stop >/dev/null 2>&1 || true
}
trap cleanup EXIT

VK_BUILD_DIR=$APP_DIR bash "$ROOT/scripts/build.sh" app >/dev/null
db status >/dev/null 2>&1 || db start
VEMO_PWHASH="$APP_DIR/tools/vk_pwhash" db seed >/dev/null
eval "$(db env)"
LOG=$VEMO_PG_DIR/server.log
DEMO_USER=$(sed -n 's/^DemoBenutzer=//p' "$ROOT/config/demo.ini" | head -1)
DEMO_PASSWORD=$(sed -n 's/^DemoPasswort=//p' "$ROOT/config/demo.ini" | head -1)

# Every completed statement goes to the server's log, with the database it ran in.
adm -d postgres -c "ALTER SYSTEM SET log_min_duration_statement = 0" \
  -c "ALTER SYSTEM SET log_line_prefix = '%m [%p] db=%d '" -c "SELECT pg_reload_conf()" >/dev/null

echo "Erzeuge $DB auf $VEMO_PG_DIR: zwei Kanzleien mit je $NC Mandanten, $NO Aufträgen, $NS Daueraufträgen ..."
adm -d postgres -c "DROP DATABASE IF EXISTS $DB" -c "CREATE DATABASE $DB TEMPLATE vemo_template"
adm -d $DB -c "SET client_min_messages = warning" -c "SET log_min_duration_statement = -1" \
  -c "SELECT count(*) FROM dbo.vk_generate(2, $NC, $NO, $NS)" \
  -c "INSERT INTO dbo.tSystemParameter (Nr, Wert) VALUES (156, '2'), (159, '2')
        ON CONFLICT (Nr) DO UPDATE SET Wert = EXCLUDED.Wert" \
  -c "UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'" \
  -c "VACUUM ANALYZE" >/dev/null
read -r FROM TO < <(adm -d $DB -tA -F ' ' -c "SELECT min(Nr), max(Nr) FROM (SELECT Nr FROM dbo.V_QVR_System_Stammdaten_Kanzleien ORDER BY Id DESC LIMIT 2) k")
# The tables the program's statements change, and those the synchronisation changes.
MOVED_TABLES="Person_v4 tManAufartKanzMit tDauerAuftrag tAuftrag Kunden_v4 REt_BankkontoMandat"
SYNC_TABLES="tServicevereinbarung tPortalAusgang"
# The run journal's tables: their statements run inside a step's transaction, around its UPDATE.
JOURNAL_TABLES="tUmstellungLauf tUmstellungZeile tUmstellungId"
# What the synchronisation leaves behind: every service agreement, and the set of client numbers
# handed to the portal (its outbox rows carry times and batch ids of their own).
SYNC_FINGERPRINT="SELECT md5(coalesce(string_agg(md5(x::text), '' ORDER BY x::text), '')) FROM dbo.tServicevereinbarung x;
  SELECT md5(coalesce(string_agg(Ps_Nr::text, ',' ORDER BY Ps_Nr), '')) FROM (SELECT DISTINCT Ps_Nr FROM dbo.tPortalAusgang) p;"

fresh_copy() { # $1: name
  adm -d postgres -c "DROP DATABASE IF EXISTS $1" -c "CREATE DATABASE $1 TEMPLATE $DB"
}
suite_home() { # $1: database; prints the suite home
  bash "$ROOT/scripts/suite-home.sh" "$WORK/suite-$1" "$1"
  echo "$WORK/suite-$1"
}
driver() { # $1: suite home, $2: categories (default all); call it in a subshell: it becomes the driver's process
  VK_PASSWORT=$DEMO_PASSWORD exec "$APP_DIR/tools/vk_headless" --suite-home="$1" --benutzer="$DEMO_USER" \
    --von="$FROM" --auf="$TO" --kategorien="${2:-0,1,2,3,4,5,6}" --papierkorb --mandant-bis \
    --inkl-beendete-vp --inkl-beendete-sa --inkl-ohne-berechnung --inkl-nie-fakturiert --jahr=0 --umstellung
}
finish() { # $1: suite home, $2: further options: the next start, which finishes an interrupted run (the driver answers Yes)
  VK_PASSWORT=$DEMO_PASSWORD exec "$APP_DIR/tools/vk_headless" --suite-home="$1" --benutzer="$DEMO_USER" --abschliessen ${2:-}
}
repeat_rest() { # $1: suite home: repeats what run 1 did not move
  VK_PASSWORT=$DEMO_PASSWORD exec "$APP_DIR/tools/vk_headless" --suite-home="$1" --benutzer="$DEMO_USER" --wiederholen=1
}
# The categories of the steps that a killed run committed: its journal's steps up to the last one
# (the steps of all seven categories are 1 to 8; the customer master has two).
committed_categories() { # $1: database
  local last
  last=$(adm -d "$1" -tAc "SET log_min_duration_statement = -1; SELECT coalesce(max(Schritt), 0) FROM dbo.tUmstellungZeile" | tail -1)
  awk -v n="$last" 'BEGIN { split("0 1 2 3 4 5 6 6", c, " "); s = ""
    for (i = 1; i <= n; i++) if (!(c[i] in seen)) { seen[c[i]] = 1; s = s (s == "" ? "" : ",") c[i] } print s }'
}
fingerprint() { # $1: database, $2: tables
  local t q=""
  for t in $2; do
    q+="SELECT '$t', md5(coalesce(string_agg(md5(x::text), '' ORDER BY x::text), '')) FROM dbo.$t x;"
  done
  adm -d "$1" -tA -F ' ' -c "SET log_min_duration_statement = -1" -c "$q"
}
idle_wait() { # $1: database; waits until no statement of a (killed) client runs there any more
  local i
  for i in $(seq 1 600); do
    [ "$(adm -d postgres -tAc "SELECT count(*) FROM pg_stat_activity WHERE datname = '$1' AND pid <> pg_backend_pid()")" = 0 ] && return 0
    sleep 0.5
  done
  echo "Die Datenbank $1 wird nach 5 Minuten noch benutzt." >&2
  return 1
}
# The program's modifying statements that the server completed in database $1 since byte $2 of
# its log, in order.
committed_statements() {
  tail -c +"$(($2 + 1))" "$LOG" | awk -v db="db=$1" '
    index($0, " " db " ") && /duration: [0-9.]+ ms  statement: / {
      sub(/.*duration: [0-9.]+ ms  statement: /, ""); print; next }' |
    grep -iE '^(UPDATE|INSERT|DELETE) ' | grep -viE "^(UPDATE|INSERT INTO|DELETE FROM) (dbo\.)?(${SYNC_TABLES// /|})\b" || true
}
protocol_statements() { # $1: protocol; $2: --alle for the run journal's statements too
  # A run killed before its first statement (or before the protocol opened) has none.
  "$APP_DIR/bench/vk_protocol_sql" ${2:-} "$1" 2>/dev/null | grep -iE '^(UPDATE|INSERT|DELETE) ' | sed 's/;$//' || true
}
without_journal() { grep -viE "^(UPDATE|INSERT INTO|DELETE FROM) (dbo\.)?(${JOURNAL_TABLES// /|})\b" "$1" || true; }

fail=0
echo
echo "== Referenzlauf (ohne Störung)"
fresh_copy vemo_fault_ref
home=$(suite_home vemo_fault_ref)
t0=$(now)
(driver "$home") >"$WORK/ref.out" 2>"$WORK/ref.err" || { cat "$WORK/ref.err" >&2; echo "Referenzlauf fehlgeschlagen" >&2; exit 1; }
T=$(awk -v a="$t0" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}')
fingerprint vemo_fault_ref "$MOVED_TABLES" >"$WORK/ref.moved"
adm -d vemo_fault_ref -tA -c "SET log_min_duration_statement = -1" -c "$SYNC_FINGERPRINT" >"$WORK/ref.sync"
echo "Dauer $T s, $(protocol_statements "$(tail -1 "$WORK/ref.out")" | wc -l) ändernde Anweisungen der Umstellung, $(protocol_statements "$(tail -1 "$WORK/ref.out")" --alle | wc -l) mit denen des Umstellungsjournals"
adm -d postgres -c "DROP DATABASE vemo_fault_ref"

echo
echo "== Abbruch mit SIGKILL ($KILLS Läufe, Seed $SEED)"
RANDOM=$SEED
for k in $(seq 1 "$KILLS"); do
  name=vemo_fault_k$k
  fresh_copy $name
  home=$(suite_home $name)
  r=$RANDOM # drawn here: inside $( ) the draw would not advance this shell's sequence
  delay=$(awk -v r=$r -v t="$T" 'BEGIN {printf "%.2f", 0.3 + r / 32767 * (t - 0.3)}')
  log_from=$(stat -c %s "$LOG")
  (driver "$home") >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -KILL $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  idle_wait $name
  protocol=$(ls "$home"/protokoll/*.log 2>/dev/null || true)
  committed_statements $name "$log_from" >"$WORK/k$k.committed"
  protocol_statements "$protocol" --alle >"$WORK/k$k.protocol"
  # Each committed statement, the journal's too, must stand in the protocol (each as often as
  # it ran); the changeover's own ones in the same order. A step's UPDATE stands in the protocol
  # before the journal statements of its own transaction, which run before it.
  missing=$(awk 'NR == FNR {c[$0]++; next} {if (c[$0] > 0) c[$0]--; else {print "fehlt: " $0; exit}}' \
    "$WORK/k$k.protocol" "$WORK/k$k.committed")
  order=$(awk 'NR == FNR {p[++n] = $0; next} {while (i < n && p[++i] != $0) {} if (p[i] != $0) {print "fehlt: " $0; exit} }' \
    <(protocol_statements "$protocol") <(without_journal "$WORK/k$k.committed"))
  # The next start finishes the killed run from its journal. Odd rounds move its rest with it: the
  # moved tables and the synchronisation must then be the reference run's. Even rounds only
  # synchronise it: the portal's clients and the service agreements must equal those of an
  # undisturbed run of the moves it committed; then its rest is repeated as a run of its own.
  finish_rc=0
  # A run killed before its run row was written is no run at all: nothing to finish or repeat.
  has_run=$(adm -d $name -tAc "SET log_min_duration_statement = -1; SELECT count(*) FROM dbo.tUmstellungLauf WHERE LaufId = 1" | tail -1)
  if [ $((k % 2)) = 1 ]; then
    how="mit Rest"
    (finish "$home") >/dev/null 2>"$WORK/k$k.finish.err" || finish_rc=$?
    fingerprint $name "$MOVED_TABLES" >"$WORK/k$k.finished.moved"
    adm -d $name -tA -c "SET log_min_duration_statement = -1" -c "$SYNC_FINGERPRINT" >"$WORK/k$k.finished.sync"
    finished=ja
    { cmp -s "$WORK/ref.moved" "$WORK/k$k.finished.moved" && cmp -s "$WORK/ref.sync" "$WORK/k$k.finished.sync"; } || finished=nein
    [ "$has_run" != 0 ] || finished="-"
    repeated="-"
  else
    how="nur synchronisiert"
    (finish "$home" --nur-synchronisieren) >/dev/null 2>"$WORK/k$k.finish.err" || finish_rc=$?
    adm -d $name -tA -c "SET log_min_duration_statement = -1" -c "$SYNC_FINGERPRINT" >"$WORK/k$k.finished.sync"
    cats=$(committed_categories $name)
    fresh_copy ${name}_gleich
    if [ -n "$cats" ]; then
      (driver "$(suite_home ${name}_gleich)" "$cats") >/dev/null 2>"$WORK/k$k.same.err" || { cat "$WORK/k$k.same.err" >&2; fail=1; }
    fi
    adm -d ${name}_gleich -tA -c "SET log_min_duration_statement = -1" -c "$SYNC_FINGERPRINT" >"$WORK/k$k.same.sync"
    adm -d postgres -c "DROP DATABASE ${name}_gleich"
    finished=ja; cmp -s "$WORK/k$k.finished.sync" "$WORK/k$k.same.sync" || finished=nein
    # Its rest as a run of its own; a run killed after its last step has none (exit code 1).
    repeated="-"
    if [ "$has_run" != 0 ]; then
      repeat_rc=0
      (repeat_rest "$home") >/dev/null 2>"$WORK/k$k.repeat.err" || repeat_rc=$?
      fingerprint $name "$MOVED_TABLES" >"$WORK/k$k.repeated.moved"
      adm -d $name -tA -c "SET log_min_duration_statement = -1" -c "$SYNC_FINGERPRINT" >"$WORK/k$k.repeated.sync"
      repeated=ja
      { cmp -s "$WORK/ref.moved" "$WORK/k$k.repeated.moved" && cmp -s "$WORK/ref.sync" "$WORK/k$k.repeated.sync"; } || repeated=nein
      { [ $repeat_rc = 0 ] || { [ $repeat_rc = 1 ] && grep -q "nichts zu wiederholen" "$WORK/k$k.repeat.err"; }; } || repeated="nein (Code $repeat_rc)"
    fi
  fi
  second_rc=0
  (driver "$home") >/dev/null 2>"$WORK/k$k.err" || second_rc=$?
  fingerprint $name "$MOVED_TABLES" >"$WORK/k$k.moved"
  adm -d $name -tA -c "SET log_min_duration_statement = -1" -c "$SYNC_FINGERPRINT" >"$WORK/k$k.sync"
  same=ja; cmp -s "$WORK/ref.moved" "$WORK/k$k.moved" || same=nein
  sync=ja; cmp -s "$WORK/ref.sync" "$WORK/k$k.sync" || sync=nein
  printf 'Lauf %d: Abbruch nach %s s; %d Anweisungen ausgeführt, %d im Protokoll, alle darin: %s; Reihenfolge %s; abgeschlossen %s (Code %d): wie ungestört: %s; Rest wiederholt, dann wie im Referenzlauf: %s; neuer Lauf Code %d, Umstellung vollständig: %s; Synchronisation wie im Referenzlauf: %s\n' \
    "$k" "$delay" "$(wc -l <"$WORK/k$k.committed")" "$(wc -l <"$WORK/k$k.protocol")" "${missing:-ja}" "${order:-ok}" "$how" "$finish_rc" "$finished" "$repeated" "$second_rc" "$same" "$sync"
  if [ -n "$missing" ] || [ -n "$order" ] || [ "$same" != ja ] || [ "$sync" != ja ] || { [ "$finished" != ja ] && [ "$finished" != "-" ]; } || [ $second_rc != 0 ] || [ $finish_rc != 0 ] || { [ "$repeated" != ja ] && [ "$repeated" != "-" ]; }; then
    fail=1
    [ $second_rc = 0 ] || cat "$WORK/k$k.err" >&2
    [ $finish_rc = 0 ] || cat "$WORK/k$k.finish.err" >&2
    [ "$repeated" = ja ] || [ "$repeated" = "-" ] || cat "$WORK/k$k.repeat.err" >&2
  fi
  adm -d postgres -c "DROP DATABASE $name"
done

echo
# The server is stopped and started again while an UPDATE of the run is running.
#   $1: "aus" (both online flags off: no synchronisation) or "an" (flags on)
restart_round() {
  local name=vemo_fault_rs_$1 home pid rc=0 restarted=0 protocol problems question=nein report=nein later
  fresh_copy $name
  [ "$1" = an ] || adm -d $name -c "UPDATE dbo.tSystemParameter SET Wert = '0' WHERE Nr IN (156, 159)" >/dev/null
  home=$(suite_home $name)
  (driver "$home") >"$WORK/rs-$1.out" 2>"$WORK/rs-$1.err" &
  pid=$!
  for i in $(seq 1 1200); do
    if adm -d postgres -tAc "SELECT 1 FROM pg_stat_activity WHERE datname = '$name' AND state = 'active' AND query ILIKE 'update %'" | grep -q 1; then
      db stop >/dev/null
      db start >/dev/null
      restarted=1
      break
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
  done
  wait $pid || rc=$?
  protocol=$(ls "$home"/protokoll/*.log)
  problems=$(awk -F'\t' '$2 == 2' "$protocol")
  later=$(awk -F'\t' '$2 == 2 {p = 1} p && $2 == 1 && $3 == "ExecuteSql" {n++} END {print n + 0}' "$protocol")
  grep -q "Es sind Probleme aufgetreten, die im Protokoll erfasst sind." "$WORK/rs-$1.err" && question=ja
  grep -q "^Problembericht:" "$WORK/rs-$1.err" && report=ja
  echo "Online-Schalter $1: neu gestartet: $([ $restarted = 1 ] && echo ja || echo nein); Ende mit Code $rc; Einträge der Art 2: $(printf '%s' "$problems" | grep -c '' || true); danach noch umgestellt: $later Anweisungen; Schlussfrage mit Problemen: $question; Problembericht: $report"
  printf '%s\n' "$problems" | cut -f3,4 | cut -c1-160 | sort | uniq -c | sed 's/^/  /'
  grep "^Problembericht:" "$WORK/rs-$1.err" | cut -c1-200 | sed 's/^/  /' || true
  # No crash, the statement that was running recorded as a kind 2 entry, and - since a new
  # connection waits for the restarting server - the statements after it, the synchronisation
  # and the closing question about problems all as usual, without a problem report.
  local ok=1
  [ $restarted = 1 ] && [ $rc = 3 ] && [ -n "$problems" ] && [ "$later" -gt 0 ] || ok=0
  [ $question = ja ] && [ $report = nein ] || ok=0
  if [ $ok != 1 ]; then
    fail=1
    cat "$WORK/rs-$1.err" >&2
  fi
  adm -d postgres -c "DROP DATABASE $name"
}

echo
echo "== Neustart des Servers während einer Anweisung"
restart_round aus
restart_round an
adm -d postgres -c "DROP DATABASE $DB"

echo
[ $fail = 0 ] && echo "Alle Störungsläufe bestanden." || echo "Störungsläufe mit Fehlern (siehe oben)."
exit $fail
