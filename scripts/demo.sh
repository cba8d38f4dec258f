#!/usr/bin/env bash
# Builds the program and opens it on the local demo database (a fresh copy of the seed data).
# Everything is set up on first use: packages, the build, the private database cluster and a
# demo suite home under .local/demo-suite.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
bash scripts/install-deps.sh
bash scripts/build.sh app
bash scripts/db.sh start
VEMO_PWHASH="$ROOT/build/app/tools/vk_pwhash" bash scripts/db.sh seed
bash scripts/db.sh demo
eval "$(bash scripts/db.sh env)"

HOME_DIR=${VEMO_SUITE_HOME:-$ROOT/.local/demo-suite}
bash scripts/suite-home.sh "$HOME_DIR" vemo_demo

user=$(sed -n 's/^DemoBenutzer=//p' config/demo.ini | head -1)
echo "Anmeldung an der Demo-Datenbank: Benutzer \"$user\", Passwort wie in config/demo.ini (DemoPasswort) eingestellt."
exec "$ROOT/build/app/src/app/VemoKanzleiumstellung" --suite-home="$HOME_DIR" "$@"
