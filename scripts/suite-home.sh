#!/usr/bin/env bash
# Writes a suite home for the local cluster: the main settings file naming the database (no
# password: the client finds it through PGPASSFILE), the data folder with daten.ini and the
# protocol folder. Needs the environment of `scripts/db.sh env`.
#
#   bash scripts/suite-home.sh DIR DATABASE
#
# VEMO_SUITE_DRIVER=QODBC writes a file that reaches the database through unixODBC and the
# PostgreSQL ODBC driver (psqlODBC) with the PostgreSQL dialect, as the ODBC tests do;
# VEMO_SUITE_DRIVER=TDS one for the T-SQL test engine (QODBC, FreeTDS, T-SQL; scripts/tds.sh env).
set -euo pipefail
[ $# -eq 2 ] || { echo "Aufruf: $0 VERZEICHNIS DATENBANK" >&2; exit 2; }
: "${VEMO_PG_SOCKET:?Umgebung fehlt: eval \"\$(bash scripts/db.sh env)\"}"
DIR=$1
# The protocols hold client and employee ids: the suite home is its owner's alone.
umask 077
mkdir -p "$DIR/daten" "$DIR/protokoll"
chmod 700 "$DIR" "$DIR/protokoll"
if [ "${VEMO_SUITE_DRIVER:-QPSQL}" = TDS ]; then
  # The T-SQL test engine (scripts/tds.sh env), as an office PC reaches SQL Server; the program's
  # password comes from VEMO_DB_PASSWORD.
  : "${VEMO_TDS_PORT:?Umgebung fehlt: eval \"\$(bash scripts/tds.sh env)\"}"
  SECTION="Treiber=QODBC
Dialekt=T-SQL
Datenbank=DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=$VEMO_TDS_PORT;DATABASE=$2
Benutzer=$VEMO_TDS_APP"
elif [ "${VEMO_SUITE_DRIVER:-QPSQL}" = QODBC ]; then
  SECTION="Treiber=QODBC
Dialekt=PostgreSQL
Datenbank=DRIVER={PostgreSQL Unicode};Servername=$VEMO_PG_SOCKET;Port=$VEMO_PG_PORT;Database=$2
Benutzer=$VEMO_PG_APP"
else
  SECTION="Treiber=QPSQL
Server=$VEMO_PG_SOCKET
Port=$VEMO_PG_PORT
Datenbank=$2
Benutzer=$VEMO_PG_APP"
fi
cat > "$DIR/VemoSuite.ini" <<INI
[Datenbank]
$SECTION

[Sonderfunktion]
IgnoreSchedulerStatusOnProgStart=
INI
[ -f "$DIR/daten/daten.ini" ] || printf '[RELATIV]\nNGPath=NG\n' > "$DIR/daten/daten.ini"
