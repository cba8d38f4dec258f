#!/usr/bin/env bash
# Order preview at scale. Makes the database vemo_bench from the template with three generated
# offices (about 10 000, 100 000 and 1 000 000 rows in the order preview), runs vk_bench_preview
# and drops the database again.
#   bash bench/run_preview.sh [--keep] [--scroll-max N]
#     --keep          keep vemo_bench (and reuse it on the next run instead of generating again)
#     --scroll-max N  scroll the grids to the end only for results up to N rows (default: all)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KEEP=0
ARGS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) KEEP=1 ;;
    --scroll-max) ARGS+=(--scroll-max "$2"); shift ;;
    *) echo "Aufruf: $0 [--keep] [--scroll-max N]" >&2; exit 2 ;;
  esac
  shift
done
DB=vemo_bench
bash "$ROOT/scripts/db.sh" status >/dev/null || bash "$ROOT/scripts/db.sh" start
eval "$(bash "$ROOT/scripts/db.sh" env)"
VK_BUILD_DIR=${VK_APP_DIR:-$ROOT/build/app} bash "$ROOT/scripts/build.sh" app >/dev/null
BIN=${VK_APP_DIR:-$ROOT/build/app}/bench/vk_bench_preview

exists=$(bash "$ROOT/scripts/db.sh" psql -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$DB'")
if [ "$exists" != 1 ]; then
  echo "Erzeuge $DB (drei Kanzleien, etwa 1,7 Mio. Aufträge; einige Minuten) ..."
  bash "$ROOT/scripts/db.sh" psql -d postgres -c "CREATE DATABASE $DB TEMPLATE ${VEMO_PG_TEMPLATE:-vemo_template}"
  bash "$ROOT/scripts/db.sh" psql -d $DB -c "SET client_min_messages = warning" \
    -c "SELECT count(*) FROM dbo.vk_generate(1, 1000, 14300, 100)" \
    -c "SELECT count(*) FROM dbo.vk_generate(1, 10000, 143000, 1000)" \
    -c "SELECT count(*) FROM dbo.vk_generate(1, 110000, 1573000, 11000)" \
    -c "VACUUM ANALYZE" >/dev/null
fi
status=0
"$BIN" --db $DB "${ARGS[@]}" || status=$?
if [ $KEEP = 0 ]; then
  bash "$ROOT/scripts/db.sh" psql -d postgres -c "DROP DATABASE IF EXISTS $DB"
fi
exit $status
