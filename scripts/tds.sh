#!/usr/bin/env bash
# The private T-SQL test engine: a SQL Server stand-in that speaks TDS (Babelfish on PostgreSQL),
# reached exactly as an office PC reaches SQL Server (FreeTDS, T-SQL, TLS).
#
#   scripts/tds.sh start     unpack the engine (once), create the cluster (once), start it
#   scripts/tds.sh stop      stop it (this cluster's own server process only)
#   scripts/tds.sh status    say whether it runs
#   scripts/tds.sh seed      (re)load the suite database vemo_seed: the suite's tables and views, our
#                            scripts of db/sqlserver unchanged, the seed data of db/seed.sql, the rights
#   scripts/tds.sh pooldb N  (re)make database N of the tests' pool (tests/support/TestDatabase does)
#   scripts/tds.sh copy DB [FROM]  (re)make database DB with the rows of the seed (or of FROM);
#                            scripts/tds.sh drop DB drops it
#   scripts/tds.sh generate DB C O S   two larger offices in DB (C clients, O orders, S standing orders each)
#   scripts/tds.sh env       the environment for clients (eval "$(scripts/tds.sh env)")
#   scripts/tds.sh app-password  the program's password there (for VEMO_DB_PASSWORD of a script)
#   scripts/tds.sh tsql ...  FreeTDS's tsql on the engine as its administrator (T-SQL)
#   scripts/tds.sh psql ...  psql on the engine's PostgreSQL side as its superuser
#   scripts/tds.sh build     build the engine from its sources by the toolchain README's recipe,
#                            into the cache (only when asked: VK_TDS_SRC names the three source trees)
#
# The engine comes from ../shared/toolchains/babelfish-*-debian12-amd64.tar.xz beside the repository
# (VK_TDS_ARCHIVE), checked against its sha256 and unpacked into the cache (VK_TDS_CACHE, default
# ~/.cache/vemo-tds, as root /var/cache/vemo-tds: the server's user must read it). The cluster lives
# in /tmp/vemo-tds-$USER (VEMO_TDS_DIR); VK_TDS_INSTANCE=2 (up to 9) names a further one, in
# /tmp/vemo-tds-$USER-2, for a second pass beside the first (scripts/test.sh). Both listeners (TDS and the PostgreSQL side) are on
# 127.0.0.1 only, on a pair of ports derived from the checkout's path (so two checkouts on one
# machine do not collide) and kept in the cluster folder; TLS with a certificate the script makes.
# The passwords (the engine's administrator, the program's login vemo_app) are made at random when
# the cluster is created and kept in the cluster's password file (mode 600), never in a settings
# file; clients get the program's through VEMO_DB_PASSWORD. As root the server runs as "postgres".
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VERSION=4.2.0
ARCHIVE=${VK_TDS_ARCHIVE:-$ROOT/../shared/toolchains/babelfish-$VERSION-debian12-amd64.tar.xz}
ARCHIVE_SHA256=5d9fc713cb70cab995afec32b864109e03459f73437e935e2d608cce8eb02bae
RUNAS=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  RUNAS=postgres
  CACHE=${VK_TDS_CACHE:-/var/cache/vemo-tds}
else
  CACHE=${VK_TDS_CACHE:-$HOME/.cache/vemo-tds}
fi
ENGINE=$CACHE/babelfish-$VERSION
BIN=$ENGINE/bin
# More than one engine (VK_TDS_INSTANCE=2, …): clusters of their own, for passes side by side.
INSTANCE=${VK_TDS_INSTANCE:-1}
[[ $INSTANCE =~ ^[1-9]$ ]] || { echo "VK_TDS_INSTANCE: 1 bis 9" >&2; exit 2; }
if [ "$INSTANCE" = 1 ]; then
  DIR=${VEMO_TDS_DIR:-/tmp/vemo-tds-$(id -un)}
else
  DIR=${VEMO_TDS_DIR:-/tmp/vemo-tds-$(id -un)-$INSTANCE}
fi
DATA=$DIR/data
SOCK=$DIR/run
LOG=$DIR/server.log
PASSFILE=$DIR/passwords
ADMIN=vemo_tds_admin          # sysadmin of the engine (T-SQL) and superuser of its PostgreSQL side
APP=vemo_app                  # the program's login: exactly the rights of db/sqlserver/grants.sql
SEED_DB=vemo_seed

as_server() {
  if [ "$RUNAS" = "$(id -un)" ]; then "$@"; else runuser -u "$RUNAS" -- "$@"; fi
}

password() { sed -n "s/^$1=//p" "$PASSFILE" 2>/dev/null | head -1; }
port() { cat "$DIR/port" 2>/dev/null; }

running() {
  [ -f "$DATA/postmaster.pid" ] && as_server "$BIN/pg_ctl" -D "$DATA" status >/dev/null 2>&1
}

# --- the engine ----------------------------------------------------------------------------------

unpack() {
  [ -x "$BIN/postgres" ] && [ -f "$ENGINE/.vk-ready" ] && return 0
  if [ ! -f "$ARCHIVE" ]; then
    echo "Die T-SQL-Testmaschine fehlt: $ARCHIVE (../shared/toolchains neben dem Repository)," \
         "oder bauen: VK_TDS_SRC=… scripts/tds.sh build" >&2
    exit 1
  fi
  local sum; sum=$(sha256sum "$ARCHIVE" | cut -d' ' -f1)
  if [ "$sum" != "$ARCHIVE_SHA256" ]; then
    echo "Prüfsumme von $ARCHIVE stimmt nicht ($sum statt $ARCHIVE_SHA256); nicht ausgepackt." >&2
    exit 1
  fi
  mkdir -p "$CACHE"
  chmod 755 "$CACHE"
  local tmp; tmp=$(mktemp -d "$CACHE/unpack.XXXXXX")
  tar -xJf "$ARCHIVE" -C "$tmp"
  rm -rf "$ENGINE"
  mv "$tmp/babelfish-$VERSION" "$ENGINE"
  rmdir "$tmp"
  chmod -R a+rX "$ENGINE"
  touch "$ENGINE/.vk-ready"
}

# The toolchain README's recipe, for a machine without the ready archive. VK_TDS_SRC holds the
# engine's source (postgresql_modified_for_babelfish, tag BABEL_4_2_0__PG_16_3) in engine/, the
# extensions (babelfish_extensions, tag BABEL_4_2_0) in extensions/ and ANTLR 4.9.3 in antlr4/.
build() {
  local src=${VK_TDS_SRC:?VK_TDS_SRC: Ordner mit engine/, extensions/ und antlr4/}
  local prefix=$CACHE/build-prefix antlr=$CACHE/build-antlr jobs=${VK_JOBS:-$(nproc)}
  mkdir -p "$CACHE"
  (cd "$src/engine" && ./configure --prefix="$prefix" CFLAGS=-O2 --without-readline --with-libxml \
      --with-uuid=ossp --with-icu --with-openssl >/dev/null \
    && make -j"$jobs" >/dev/null && make install >/dev/null \
    && make -C contrib -j"$jobs" >/dev/null && make -C contrib install >/dev/null)
  (cd "$src/antlr4/runtime/Cpp" && cmake -B build -DCMAKE_BUILD_TYPE=Release -DWITH_DEMO=False >/dev/null \
    && make -C build -j"$jobs" antlr4_shared >/dev/null)
  mkdir -p "$antlr/include/antlr4-runtime" "$antlr/lib"
  (cd "$src/antlr4/runtime/Cpp/runtime/src" && find . -name '*.h' -exec cp --parents {} "$antlr/include/antlr4-runtime/" \;)
  cp -r /usr/include/utf8.h /usr/include/utf8 "$antlr/include/antlr4-runtime/"
  cp "$src/antlr4/runtime/Cpp/dist/libantlr4-runtime.so.4.9.3" "$antlr/lib/"
  ln -sf libantlr4-runtime.so.4.9.3 "$antlr/lib/libantlr4-runtime.so"
  local ext=$src/extensions/contrib m
  for m in babelfishpg_money babelfishpg_common babelfishpg_tds babelfishpg_tsql; do
    sed -i -e 's/-Werror//g' -e 's/ -g / /g' "$ext/$m/Makefile"
  done
  sed -i -e "s|^set *(MYDIR .*|set (MYDIR $antlr/include/antlr4-runtime/)|" -e 's/-ggdb//g' -e 's/-O2/-O1/g' \
    "$ext/babelfishpg_tsql/antlr/CMakeLists.txt"
  export PG_CONFIG=$prefix/bin/pg_config PG_SRC=$src/engine cmake=cmake
  local vars=(ANTLR4_RUNTIME_INCLUDE_DIR="$antlr/include/antlr4-runtime" ANTLR4_RUNTIME_LIB_DIR="$antlr/lib")
  for m in babelfishpg_money babelfishpg_common babelfishpg_tds; do
    make -C "$ext/$m" -j"$jobs" "${vars[@]}" >/dev/null && make -C "$ext/$m" install "${vars[@]}" >/dev/null
  done
  make -C "$ext/babelfishpg_tsql" -j"$jobs" "${vars[@]}" antlr/libantlr_tsql.a >/dev/null
  make -C "$ext/babelfishpg_tsql" -j"$jobs" "${vars[@]}" COPT=-fcommon >/dev/null
  make -C "$ext/babelfishpg_tsql" install "${vars[@]}" COPT=-fcommon >/dev/null
  # Package as the archive is: relocatable, stripped, the ANTLR runtime beside the libraries.
  rm -rf "$ENGINE"
  cp -a "$prefix" "$ENGINE"
  cp "$antlr/lib/libantlr4-runtime.so.4.9.3" "$ENGINE/lib/"
  rm -rf "$ENGINE/include" "$ENGINE/lib/pkgconfig" "$ENGINE/lib/postgresql/pgxs" "$ENGINE/share/doc"
  find "$ENGINE/lib" -name '*.a' -delete
  local f
  while IFS= read -r f; do
    file "$f" | grep -q ELF || continue
    strip --strip-unneeded "$f"
    case "$f" in
      "$ENGINE"/bin/*) patchelf --set-rpath '$ORIGIN/../lib' "$f" ;;
      "$ENGINE"/lib/postgresql/*) patchelf --set-rpath '$ORIGIN/..' "$f" ;;
      *) patchelf --set-rpath '$ORIGIN' "$f" ;;
    esac
  done < <(find "$ENGINE/bin" "$ENGINE/lib" -type f)
  chmod -R a+rX "$ENGINE"
  touch "$ENGINE/.vk-ready"
  echo "T-SQL-Testmaschine gebaut: $ENGINE"
}

# --- the cluster ---------------------------------------------------------------------------------

# A pair of free ports (TDS, PostgreSQL side) from the checkout's path: the same checkout gets the
# same pair, another checkout most likely another one; a pair in use is passed over.
choose_ports() {
  local h; h=$(printf '%s' "$ROOT" | cksum | cut -d' ' -f1)
  local p=$((21000 + (h % 1000) * 2 + (INSTANCE - 1) * 2000)) i
  for i in $(seq 0 200); do
    if ! port_in_use $p && ! port_in_use $((p + 1)); then echo $p; return 0; fi
    p=$((p + 2)); [ $p -ge 25000 ] && p=21000
  done
  echo "Keine freien Ports für die T-SQL-Testmaschine gefunden." >&2
  exit 1
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

random_password() { head -c 32 /dev/urandom | base64 | tr -d '/+=' | head -c 24; }

init_cluster() {
  echo "Lege die T-SQL-Testmaschine in $DIR an"
  umask 077
  mkdir -p "$DIR"
  [ "$RUNAS" != "$(id -un)" ] && chown "$RUNAS" "$DIR"
  chmod 700 "$DIR"
  choose_ports > "$DIR/port"
  local admin_pw app_pw pwtmp
  admin_pw=$(random_password)
  app_pw=$(random_password)
  printf 'admin=%s\napp=%s\n' "$admin_pw" "$app_pw" > "$PASSFILE"
  chmod 600 "$PASSFILE"
  pwtmp=$(as_server mktemp "$DIR/pw.XXXXXX")
  as_server sh -c "printf '%s\n' '$admin_pw' > '$pwtmp'"
  as_server "$BIN/initdb" -D "$DATA" -U "$ADMIN" --pwfile="$pwtmp" --auth-local=scram-sha-256 \
    --auth-host=md5 -E UTF8 --locale=C.UTF-8 >/dev/null
  rm -f "$pwtmp"
  as_server mkdir -p "$SOCK"
  # TLS as the program asks FreeTDS for it (Encryption=require): a self-signed certificate.
  as_server openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=127.0.0.1" \
    -keyout "$DATA/server.key" -out "$DATA/server.crt" >/dev/null 2>&1
  as_server chmod 600 "$DATA/server.key"
  local p; p=$(port)
  as_server sh -c "cat >> '$DATA/postgresql.conf'" <<CONF
listen_addresses = '127.0.0.1'
port = $((p + 1))
unix_socket_directories = '$SOCK'
unix_socket_permissions = 0700
shared_preload_libraries = 'babelfishpg_tds'
babelfishpg_tds.listen_addresses = '127.0.0.1'
babelfishpg_tds.port = $p
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
max_connections = 200
shared_buffers = 256MB
work_mem = 32MB
maintenance_work_mem = 256MB
max_wal_size = 4GB
fsync = ${VK_TDS_FSYNC:-on}
logging_collector = off
# SERIALIZABLE and REPEATABLE READ as the transaction asks (the engine refuses them otherwise);
# PostgreSQL's forms of them, which a journalled step relies on as it does on SQL Server's.
babelfishpg_tsql.isolation_level_serializable = 'pg_isolation'
babelfishpg_tsql.isolation_level_repeatable_read = 'pg_isolation'
# The server's clock in UTC, so that the tests' times written from the PostgreSQL side (which has no
# cast from its time with zone to datetimeoffset) mean the same instant (tests/support/TestDatabase).
timezone = 'UTC'
CONF
  # TDS logins need md5 (the engine's TDS side does not speak SCRAM); the socket is private.
  as_server sh -c "printf 'local all all scram-sha-256\nhost all all 127.0.0.1/32 md5\n' > '$DATA/pg_hba.conf'"
}

admin_psql() {
  PGPASSWORD=$(password admin) "$BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$SOCK" -p $(($(port) + 1)) -U "$ADMIN" "$@"
}

# T-SQL as the administrator. tsql neither stops nor fails on an error: its messages are read.
admin_tsql() {
  local out rc=0
  out=$(TDSVER=7.4 "$(command -v tsql)" -H 127.0.0.1 -p "$(port)" -U "$ADMIN" -P "$(password admin)" "$@" 2>&1) || rc=$?
  if [ $rc != 0 ] || printf '%s\n' "$out" | grep -qE '^Msg [0-9]+ \(severity (1[1-9]|2[0-9])'; then
    printf '%s\n' "$out" | grep -vE '^(locale|using default charset|[0-9]+> )' >&2
    return 1
  fi
}

first_setup() {
  local app_pw; app_pw=$(password app)
  # The engine's set-up talks a lot (notices, warnings of locales it does not know): into a file,
  # shown when it fails.
  admin_psql -d postgres >"$DIR/setup.log" 2>&1 <<SQL || { cat "$DIR/setup.log" >&2; exit 1; }
CREATE DATABASE babelfish_db OWNER $ADMIN;
\\c babelfish_db
CREATE EXTENSION IF NOT EXISTS babelfishpg_tds CASCADE;
GRANT ALL ON SCHEMA sys TO $ADMIN;
ALTER SYSTEM SET babelfishpg_tsql.database_name = 'babelfish_db';
ALTER DATABASE babelfish_db SET babelfishpg_tsql.migration_mode = 'multi-db';
SELECT pg_reload_conf();
CALL sys.initialize_babelfish('$ADMIN');
CREATE EXTENSION IF NOT EXISTS pgcrypto SCHEMA public;
SQL
  printf "CREATE LOGIN %s WITH PASSWORD = '%s', DEFAULT_DATABASE = master\nGO\n" "$APP" "$app_pw" \
    | admin_tsql -D master >/dev/null
}

start() {
  unpack
  if [ ! -f "$DATA/PG_VERSION" ]; then init_cluster; NEW=1; else NEW=0; fi
  if running; then
    echo "Die T-SQL-Testmaschine läuft bereits (TDS 127.0.0.1:$(port))."
    return 0
  fi
  if [ -f "$DATA/postmaster.pid" ]; then
    local pid; pid=$(head -1 "$DATA/postmaster.pid" || true)
    if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "Entferne veraltete Sperrdatei $DATA/postmaster.pid (Prozess $pid läuft nicht mehr)."
      rm -f "$DATA/postmaster.pid"
    fi
  fi
  if ! as_server "$BIN/pg_ctl" -D "$DATA" -l "$LOG" -w -t 120 start >/dev/null; then
    echo "Die T-SQL-Testmaschine startet nicht. Letzte Zeilen aus $LOG:" >&2
    tail -n 20 "$LOG" >&2 || true
    exit 1
  fi
  mkdir -p "$DIR/pool"
  [ "$NEW" = 1 ] && first_setup
  return 0
}

stop() {
  if ! running; then
    echo "Die T-SQL-Testmaschine läuft nicht."
    return 0
  fi
  # pg_ctl stops the postmaster of this data folder by the pid in its postmaster.pid.
  as_server "$BIN/pg_ctl" -D "$DATA" -m fast -w stop >/dev/null
}

# The files a suite database on the engine is made of, in order: the suite's tables and views,
# our own tables, the journal and the login procedures as an office runs them, the seed data, the
# rights of the program's user.
suite_files() {
  echo "$ROOT/db/tds/suite.sql"
  echo "$ROOT/db/sqlserver/schema.sql"
  echo "$ROOT/db/sqlserver/journal.sql"
  echo "$ROOT/db/sqlserver/login.sql"
}

# A suite database: the scripts, the seed data when asked (a pool database gets its rows from the
# seed database, db/tds/pool.sql), the program's user with its rights.
# The sessions of a database: the engine names a session's database in T-SQL only; its sessions
# are server processes of its PostgreSQL side, where they are ended.
end_sessions() {
  local ids id
  ids=$(printf "SELECT session_id FROM sys.dm_exec_sessions WHERE database_id = DB_ID('%s')\nGO\n" "$1" \
          | TDSVER=7.4 tsql -H 127.0.0.1 -p "$(port)" -U "$ADMIN" -P "$(password admin)" -D master 2>/dev/null \
          | grep -E '^[0-9]+$' || true)
  for id in $ids; do
    admin_psql -d babelfish_db -c "SELECT pg_terminate_backend($id)" >/dev/null
  done
}

load_database() {
  local db=$1 rows=$2 f
  end_sessions "$db"
  printf 'DROP DATABASE IF EXISTS %s\nGO\nCREATE DATABASE %s\nGO\n' "$db" "$db" | admin_tsql -D master >/dev/null
  for f in $(suite_files); do
    admin_tsql -D "$db" < "$f" >/dev/null || { echo "Fehler in $f" >&2; exit 1; }
  done
  login_bytes "$db"
  if [ "$rows" = 1 ]; then
    { echo "SET XACT_ABORT ON;"; echo "BEGIN TRANSACTION;"; awk -f "$ROOT/db/tds/seed-tsql.awk" "$ROOT/db/seed.sql"
      echo "COMMIT;"; echo "GO"; } | admin_tsql -D "$db" >/dev/null || { echo "Fehler in den Seed-Daten" >&2; exit 1; }
    demo_login "$db"
  fi
  printf 'CREATE USER %s FOR LOGIN %s\nGO\n' "$APP" "$APP" | admin_tsql -D "$db" >/dev/null
  owner_rights "$db"
  admin_tsql -D "$db" < "$ROOT/db/sqlserver/grants.sql" >/dev/null || { echo "Fehler in grants.sql" >&2; exit 1; }
}

# SQL Server lets a procedure of the schema's owner read and write the owner's tables for a caller
# who may only execute it (ownership chaining): that is how the program's login checks a password
# without reading the verifiers. The engine checks the caller's rights inside a procedure too; the
# engine's own form of the owner's rights (SECURITY DEFINER on its PostgreSQL side) stands in for
# the chain, for exactly the procedures that grants.sql lets the program execute.
owner_rights() {
  local schema; schema=$(printf '%s_dbo' "$1" | tr 'A-Z' 'a-z')
  admin_psql -d babelfish_db >/dev/null <<SQL
ALTER PROCEDURE "$schema".vk_login_challenge SECURITY DEFINER;
ALTER PROCEDURE "$schema".vk_login_pruefen SECURITY DEFINER;
SQL
}

# The login check's byte work in the engine's own terms (db/tds/login-bytes.sql says why).
login_bytes() {
  local schema; schema=$(printf '%s_dbo' "$1" | tr 'A-Z' 'a-z')
  admin_psql -d babelfish_db -v s="$schema" -f "$ROOT/db/tds/login-bytes.sql" >/dev/null
}

# The demo employee's verifier, from the demo password setting (as scripts/db.sh seed does).
demo_login() {
  local hasher=${VEMO_PWHASH:-}
  [ -n "$hasher" ] && [ -x "$hasher" ] || return 0
  local pw; pw=${VEMO_DEMO_PASSWORD:-$(sed -n 's/^DemoPasswort=//p' "$ROOT/config/demo.ini" | head -1)}
  local user; user=$(sed -n 's/^DemoBenutzer=//p' "$ROOT/config/demo.ini" | head -1)
  local hash; hash=$(printf '%s\n' "$pw" | "$hasher")
  # Both are plain text without quotes (the verifier's alphabet, the setting's name).
  case "$hash$user" in *"'"*) echo "Unerwartetes Zeichen im Anmeldenamen oder Prüfwert" >&2; exit 1 ;; esac
  printf "UPDATE dbo.tMitarbeiterLogin SET PasswortHash = '%s' WHERE Benutzer = N'%s'\nGO\n" "$hash" "$user" \
    | admin_tsql -D "$1" >/dev/null
}

seed() {
  running || { echo "Die T-SQL-Testmaschine läuft nicht: erst scripts/tds.sh start" >&2; exit 1; }
  load_database "$SEED_DB" 1
  admin_psql -d babelfish_db -f "$ROOT/db/tds/pool.sql" >/dev/null
}

# A database of its own with the seed's rows (the demo, the bench, the end-to-end runs of the Windows
# program): made by the same scripts, its rows copied from the seed database.
copydb() {
  local from=${2:-$SEED_DB}
  case "${1:-}" in [a-z]*) ;; *) echo "Aufruf: $0 copy NAME [VON]" >&2; exit 2 ;; esac
  case "$1$from" in *[!a-z0-9_]*) echo "Datenbanknamen aus Kleinbuchstaben, Ziffern und _" >&2; exit 2 ;; esac
  running || { echo "Die T-SQL-Testmaschine läuft nicht: erst scripts/tds.sh start" >&2; exit 1; }
  load_database "$1" 0
  admin_psql -d babelfish_db -c "SELECT vk_pool.reset('$1', '$from')" -c "ANALYZE" >/dev/null
}

# Larger offices in a database (the bench's): db/generate.sql, written for the local cluster's dbo,
# run on the engine's PostgreSQL side in the database's schema, set-based as there; the same rows
# as the local cluster's bench gets from the same seed. Prints the new offices' ids.
generate() {
  local db=${1:-} nc=${2:-} no=${3:-} ns=${4:-}
  case "$db" in ''|*[!a-z0-9_]*) echo "Aufruf: $0 generate DB MANDANTEN AUFTRAEGE DAUERAUFTRAEGE" >&2; exit 2 ;; esac
  [[ "$nc$no$ns" =~ ^[0-9]+$ ]] || { echo "Aufruf: $0 generate DB MANDANTEN AUFTRAEGE DAUERAUFTRAEGE" >&2; exit 2; }
  local schema="${db}_dbo"
  sed -e "s/search_path = dbo, public/search_path = \"$schema\", public/" \
      -e "s/'dbo'::regnamespace/'$schema'::regnamespace/" \
      -e "s/\bdbo\./\"$schema\"./g" "$ROOT/db/generate.sql" | admin_psql -d babelfish_db >/dev/null
  admin_psql -d babelfish_db -tA -c "SET client_min_messages = warning" \
    -c "SELECT * FROM \"$schema\".vk_generate(2, $nc, $no, $ns)" \
    -c "DROP FUNCTION \"$schema\".vk_generate(integer, integer, integer, integer)" | grep -E '^[0-9]+$'
  admin_psql -d babelfish_db -c "SET client_min_messages = warning" -c "ANALYZE" >/dev/null
}

drop_database() {
  case "${1:-}" in *[!a-z0-9_]*|'') echo "Aufruf: $0 drop NAME" >&2; exit 2 ;; esac
  end_sessions "$1"
  printf 'DROP DATABASE IF EXISTS %s\nGO\n' "$1" | admin_tsql -D master >/dev/null
}

# A database of the tests' pool, without rows (tests/support/TestDatabase fills it from the seed).
pooldb() {
  case "${1:-}" in vemo_p[0-9]|vemo_p[0-9][0-9]) ;; *) echo "Aufruf: $0 pooldb vemo_pN" >&2; exit 2 ;; esac
  running || { echo "Die T-SQL-Testmaschine läuft nicht: erst scripts/tds.sh start" >&2; exit 1; }
  load_database "$1" 0
}

envout() {
  cat <<ENV
export VK_TDS_INSTANCE='$INSTANCE'
export VEMO_TDS_PORT='$(port)'
export VEMO_TDS_PG_PORT='$(($(port) + 1))'
export VEMO_TDS_SOCKET='$SOCK'
export VEMO_TDS_ADMIN='$ADMIN'
export VEMO_TDS_APP='$APP'
export VEMO_TDS_PASSFILE='$PASSFILE'
export VEMO_TDS_SEED='$SEED_DB'
export VEMO_TDS_POOL='$DIR/pool'
ENV
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) if running; then echo "läuft (TDS 127.0.0.1:$(port))"; else echo "läuft nicht"; exit 3; fi ;;
  seed) seed ;;
  pooldb) shift; pooldb "$@" ;;
  copy) shift; copydb "$@" ;;
  app-password) password app ;;
  drop) shift; drop_database "$@" ;;
  generate) shift; generate "$@" ;;
  env) envout ;;
  tsql) shift; TDSVER=7.4 tsql -H 127.0.0.1 -p "$(port)" -U "$ADMIN" -P "$(password admin)" "$@" ;;
  psql) shift; admin_psql "$@" ;;
  build) build ;;
  *) echo "Aufruf: $0 start|stop|status|seed|pooldb|copy|drop|env|tsql|psql|build [...]" >&2; exit 2 ;;
esac
