#!/usr/bin/env bash
# Builds the program and opens it on the local demo database (a fresh copy of the seed data).
# Everything is set up on first use: packages, the build, the private database cluster and a
# demo suite home under .local/demo-suite.
#
# A stand-in for the suite's scheduler service (tools/vk_scheduler) keeps the scheduler's
# heartbeat fresh while the demo runs, so that start-up and runs find it reachable; it is
# stopped when the program ends. To show the program's warning about an unreachable scheduler,
# stop it (the script prints its process id) and start the program again after two minutes, or
# start the demo with --ohne-scheduler once the seed's heartbeat is older than two minutes.
#
#   bash scripts/demo.sh [--ohne-scheduler] [program options ...]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
SCHEDULER=1
ARGS=()
for a in "$@"; do
  case "$a" in
    --ohne-scheduler) SCHEDULER=0 ;;
    *) ARGS+=("$a") ;;
  esac
done
bash scripts/install-deps.sh
bash scripts/build.sh app
bash scripts/db.sh start
VEMO_PWHASH="$ROOT/build/app/tools/vk_pwhash" bash scripts/db.sh seed
bash scripts/db.sh demo
eval "$(bash scripts/db.sh env)"

HOME_DIR=${VEMO_SUITE_HOME:-$ROOT/.local/demo-suite}
bash scripts/suite-home.sh "$HOME_DIR" vemo_demo

SCHED_PID=
stop_scheduler() {
  if [ -n "$SCHED_PID" ] && kill -0 "$SCHED_PID" 2>/dev/null; then
    kill -TERM "$SCHED_PID" 2>/dev/null || true
    wait "$SCHED_PID" 2>/dev/null || true
  fi
  rm -f "${SCHED_OUT:-}"
}
trap stop_scheduler EXIT
if [ $SCHEDULER = 1 ]; then
  SCHED_OUT=$(mktemp)
  "$ROOT/build/app/tools/vk_scheduler" --suite-home="$HOME_DIR" >"$SCHED_OUT" &
  SCHED_PID=$!
  # Wait for the first heartbeat, so that the program's start-up already finds it.
  for _ in $(seq 1 100); do
    grep -q "Herzschlag erneuert" "$SCHED_OUT" 2>/dev/null && break
    kill -0 "$SCHED_PID" 2>/dev/null || { echo "Der Scheduler-Ersatz ist nicht gestartet." >&2; exit 1; }
    sleep 0.1
  done
  echo "Scheduler-Ersatz läuft (Prozess $SCHED_PID). Zum Vorführen der Warnung: kill $SCHED_PID," \
       "dann nach zwei Minuten das Programm neu starten."
fi

user=$(sed -n 's/^DemoBenutzer=//p' config/demo.ini | head -1)
echo "Anmeldung an der Demo-Datenbank: Benutzer \"$user\", Passwort wie in config/demo.ini (DemoPasswort) eingestellt."
"$ROOT/build/app/src/app/VemoKanzleiumstellung" --suite-home="$HOME_DIR" "${ARGS[@]}"
