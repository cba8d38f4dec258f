#!/usr/bin/env bash
# The private PostgreSQL cluster of the local suite database.
#
#   scripts/db.sh start     start the cluster (creates it on first use)
#   scripts/db.sh stop      stop it
#   scripts/db.sh status    say whether it runs
#   scripts/db.sh seed      (re)load schema and seed data into the template database
#   scripts/db.sh demo      (re)create the demo database from the template
#   scripts/db.sh env       print the environment for clients (eval "$(scripts/db.sh env)")
#   scripts/db.sh psql ...  psql on the cluster as the administrator
#
# The server listens on a Unix socket in a private directory only, never on TCP. When run as
# root it runs as the user "postgres" in a directory that user owns.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PGBIN=${VEMO_PGBIN:-/usr/lib/postgresql/15/bin}
RUNAS=$(id -un)
[ "$(id -u)" -eq 0 ] && RUNAS=postgres
DIR=${VEMO_PG_DIR:-/tmp/vemo-pg-$(id -un)}
DATA=$DIR/data
SOCK=$DIR/run
LOG=$DIR/server.log
PASSFILE=$DIR/pgpass           # read by libpq: the passwords never stand in a settings file
ADMIN=vemo_admin
APP=vemo_app
TEMPLATE_DB=vemo_template
DEMO_DB=vemo_demo
PORT=5432                      # only names the socket file; there is no TCP listener

as_server() {
  if [ "$RUNAS" = "$(id -un)" ]; then "$@"; else runuser -u "$RUNAS" -- "$@"; fi
}

admin_psql() {
  PGPASSFILE=$PASSFILE "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$SOCK" -p $PORT -U $ADMIN "$@"
}

running() {
  [ -f "$DATA/postmaster.pid" ] && as_server "$PGBIN/pg_ctl" -D "$DATA" status >/dev/null 2>&1
}

init_cluster() {
  echo "Lege den lokalen Datenbank-Cluster in $DIR an"
  umask 077
  mkdir -p "$DIR"
  [ "$RUNAS" != "$(id -un)" ] && chown "$RUNAS" "$DIR"
  chmod 700 "$DIR"
  local admin_pw app_pw pwtmp
  admin_pw=$(head -c 24 /dev/urandom | base64 | tr -d '/+=' | head -c 24)
  app_pw=$(head -c 24 /dev/urandom | base64 | tr -d '/+=' | head -c 24)
  pwtmp=$(as_server mktemp "$DIR/pw.XXXXXX")
  as_server sh -c "printf '%s\n' '$admin_pw' > '$pwtmp'"
  as_server "$PGBIN/initdb" -D "$DATA" -U $ADMIN --pwfile="$pwtmp" --auth-local=scram-sha-256 \
    --auth-host=reject -E UTF8 --locale=C.UTF-8 >/dev/null
  rm -f "$pwtmp"
  {
    echo "*:*:*:$ADMIN:$admin_pw"
    echo "*:*:*:$APP:$app_pw"
  } > "$PASSFILE"
  chmod 600 "$PASSFILE"
  as_server mkdir -p "$SOCK"
  # No TCP at all; the socket directory is private to the server's user.
  as_server sh -c "cat >> '$DATA/postgresql.conf'" <<CONF
listen_addresses = ''
unix_socket_directories = '$SOCK'
unix_socket_permissions = 0700
port = $PORT
fsync = on
shared_buffers = 256MB
work_mem = 32MB
maintenance_work_mem = 256MB
max_wal_size = 4GB
checkpoint_timeout = 15min
logging_collector = off
CONF
}

start() {
  if [ ! -f "$DATA/PG_VERSION" ]; then init_cluster; NEW=1; else NEW=0; fi
  if running; then
    echo "Der lokale Datenbank-Server läuft bereits ($SOCK)."
    return 0
  fi
  # A server killed hard leaves its pid and socket lock files behind.
  if [ -f "$DATA/postmaster.pid" ]; then
    local pid; pid=$(head -1 "$DATA/postmaster.pid" || true)
    if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "Entferne veraltete Sperrdatei $DATA/postmaster.pid (Prozess $pid läuft nicht mehr)."
      rm -f "$DATA/postmaster.pid"
    fi
  fi
  for lock in "$SOCK"/.s.PGSQL.$PORT.lock; do
    [ -f "$lock" ] || continue
    local lpid; lpid=$(head -1 "$lock" || true)
    if [ -z "$lpid" ] || ! kill -0 "$lpid" 2>/dev/null; then
      echo "Entferne veraltete Socket-Sperre $lock."
      rm -f "$lock" "$SOCK/.s.PGSQL.$PORT"
    fi
  done
  if ! as_server "$PGBIN/pg_ctl" -D "$DATA" -l "$LOG" -w -t 60 start >/dev/null; then
    echo "Der lokale Datenbank-Server startet nicht. Letzte Zeilen aus $LOG:" >&2
    tail -n 20 "$LOG" >&2 || true
    exit 1
  fi
  if [ "$NEW" = 1 ]; then
    local app_pw; app_pw=$(grep ":$APP:" "$PASSFILE" | cut -d: -f5)
    admin_psql -d postgres -c "CREATE ROLE $APP LOGIN PASSWORD '$app_pw'"
  fi
}

stop() {
  if ! running; then
    echo "Der lokale Datenbank-Server läuft nicht."
    return 0
  fi
  as_server "$PGBIN/pg_ctl" -D "$DATA" -m fast -w stop >/dev/null
}

seed() {
  running || { echo "Der lokale Datenbank-Server läuft nicht: erst scripts/db.sh start" >&2; exit 1; }
  admin_psql -d postgres <<SQL
SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '$TEMPLATE_DB' AND pid <> pg_backend_pid();
UPDATE pg_database SET datistemplate = false WHERE datname = '$TEMPLATE_DB';
DROP DATABASE IF EXISTS $TEMPLATE_DB;
CREATE DATABASE $TEMPLATE_DB;
SQL
  local f
  for f in schema.sql journal.sql views.sql seed.sql generate.sql login.sql grants.sql; do
    [ -f "$ROOT/db/$f" ] && admin_psql -d $TEMPLATE_DB -f "$ROOT/db/$f" >/dev/null
  done
  # Employee logins: the demo password is a setting (config/demo.ini); the login check keeps its
  # verifier (Argon2id, then HMAC-SHA-256), which vk_pwhash makes.
  local hasher=${VEMO_PWHASH:-}
  if [ -n "$hasher" ] && [ -x "$hasher" ]; then
    local pw; pw=$(demo_password)
    local hash; hash=$(printf '%s\n' "$pw" | "$hasher")
    local user; user=$(sed -n 's/^DemoBenutzer=//p' "$ROOT/config/demo.ini" | head -1)
    # psql interpolates variables only in commands read from its input, not in -c.
    echo "UPDATE dbo.tMitarbeiterLogin SET PasswortHash = :'h' WHERE Benutzer = :'u';" \
      | admin_psql -d $TEMPLATE_DB -v h="$hash" -v u="$user" >/dev/null
  fi
  admin_psql -d $TEMPLATE_DB -c "VACUUM ANALYZE" >/dev/null
  admin_psql -d postgres -c "UPDATE pg_database SET datistemplate = true WHERE datname = '$TEMPLATE_DB'" >/dev/null
}

demo_password() {
  local v=${VEMO_DEMO_PASSWORD:-}
  [ -z "$v" ] && v=$(sed -n 's/^DemoPasswort=//p' "$ROOT/config/demo.ini" | head -1)
  printf '%s' "$v"
}

demo() {
  admin_psql -d postgres <<SQL
SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '$DEMO_DB' AND pid <> pg_backend_pid();
DROP DATABASE IF EXISTS $DEMO_DB;
CREATE DATABASE $DEMO_DB TEMPLATE $TEMPLATE_DB;
SQL
}

envout() {
  cat <<ENV
export VEMO_PG_SOCKET='$SOCK'
export VEMO_PG_PORT='$PORT'
export VEMO_PG_ADMIN='$ADMIN'
export VEMO_PG_APP='$APP'
export VEMO_PG_TEMPLATE='$TEMPLATE_DB'
export PGPASSFILE='$PASSFILE'
ENV
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) if running; then echo "läuft ($SOCK)"; else echo "läuft nicht"; exit 3; fi ;;
  seed) seed ;;
  demo) demo ;;
  env) envout ;;
  password) demo_password; echo ;;
  psql) shift; admin_psql "$@" ;;
  *) echo "Aufruf: $0 start|stop|status|seed|demo|env|psql [...]" >&2; exit 2 ;;
esac
