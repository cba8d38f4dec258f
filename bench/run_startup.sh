#!/usr/bin/env bash
# Start-up to the window shown with the office list, on a copy of the demo data (vemo_bench_start,
# made from the template and dropped afterwards).
#   bash bench/run_startup.sh [--runs N]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$ROOT/scripts/db.sh" status >/dev/null || bash "$ROOT/scripts/db.sh" start
eval "$(bash "$ROOT/scripts/db.sh" env)"
VK_BUILD_DIR=${VK_APP_DIR:-$ROOT/build/app} bash "$ROOT/scripts/build.sh" app >/dev/null
exec "${VK_APP_DIR:-$ROOT/build/app}/bench/vk_bench_startup" "$@"
