#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine and checks the installed program:
#   1. build/app through the app preset, then `cpack --preset app` (build/app/<name>_<version>_<arch>.deb);
#   2. its fields: version of the CMake project, the dependencies that dpkg-shlibdeps cannot see;
#   3. `apt-get install` of the file, so that its dependencies come along (root or sudo);
#   4. the installed files where they belong (dpkg -L), nothing else, every library found;
#   5. desktop-file-validate on the installed desktop entry, its icon in the icon theme;
#   6. the desktop entry's Exec command started under Xvfb on the local demo database: login
#      through the dialog (xdotool), the main window with the office list, a screenshot
#      (.local/package-check/start.png), the program ended through "Abbrechen".
# Any failed check ends the script with exit code 1 and a message naming it. It changes /usr and
# installs system packages: run it on demand, never from the test suite.
#
#   bash scripts/package.sh            (VK_JOBS sets the build's parallel jobs)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

OUT=$ROOT/.local/package-check
BUILD=$ROOT/build/app
PREFIX=/usr
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

fail() {
  echo >&2
  echo "PAKETPRÜFUNG FEHLGESCHLAGEN: $*" >&2
  exit 1
}
step() { echo; echo "== $*"; }

XVFB_PID=""
PROG_PID=""
cleanup() {
  if [ -n "$PROG_PID" ]; then kill "$PROG_PID" 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

rm -rf "$OUT"
mkdir -p "$OUT"

step "Pakete für Bau und Prüfung"
bash scripts/install-deps.sh package

step "Bauen (build/app)"
env -u VK_BUILD_DIR bash scripts/build.sh app

step "Debian-Paket erzeugen (cpack --preset app)"
rm -f "$BUILD"/*.deb
cpack --preset app
NAME=$(sed -n 's/^set(CPACK_PACKAGE_NAME "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$NAME" ] && [ -n "$VERSION" ] || fail "Paketname oder Projektversion nicht gefunden"
DEB=$BUILD/${NAME}_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$DEB" ] || fail "$DEB fehlt nach cpack"
echo "$DEB"

step "Felder des Pakets"
dpkg-deb -f "$DEB" Package Version Architecture Maintainer Section Depends Recommends Description
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "Paketversion ist nicht die Projektversion $VERSION"
depends=$(dpkg-deb -f "$DEB" Depends)
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6sql6-psql libqt6sql6-odbc libsodium23 unixodbc; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends nennt $dep nicht"
done

step "Installieren (apt-get install $DEB)"
if ! $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$DEB" >"$OUT/apt.log" 2>&1; then
  cat "$OUT/apt.log" >&2
  fail "apt-get install des Pakets"
fi
status=$(dpkg-query -W -f='${Status} ${Version}' "$NAME")
[ "$status" = "install ok installed $VERSION" ] || fail "dpkg meldet \"$status\""
echo "$NAME $VERSION installiert"

step "Installierte Dateien (dpkg -L $NAME)"
DESKTOP=$PREFIX/share/applications/VemoKanzleiumstellung.desktop
DATADIR=$PREFIX/share/VemoKanzleiumstellung
DOCDIR=$PREFIX/share/doc/$NAME
# installed path <TAB> source file (empty for the executables)
expected=$(
  for b in VemoKanzleiumstellung vk_pwhash vk_headless; do printf '%s\t\n' "$PREFIX/bin/$b"; done
  printf '%s\t%s\n' "$DESKTOP" "$ROOT/dist/VemoKanzleiumstellung.desktop"
  printf '%s\t%s\n' "$PREFIX/share/icons/hicolor/64x64/apps/VemoKanzleiumstellung.png" \
    "$ROOT/src/app/resources/VemoKanzleiumstellung.png"
  for f in db/*.sql db/sqlserver/*.sql db/README.md; do printf '%s\t%s\n' "$DATADIR/$f" "$ROOT/$f"; done
  printf '%s\t%s\n' "$DOCDIR/README.md" "$ROOT/README.md"
  for f in docs/*.md; do printf '%s\t%s\n' "$DOCDIR/$f" "$ROOT/$f"; done
)
listed=$(dpkg -L "$NAME")
while IFS=$'\t' read -r path src; do
  grep -qxF "$path" <<<"$listed" || fail "$path fehlt in dpkg -L"
  [ -f "$path" ] || fail "$path fehlt auf der Platte"
  if [ -z "$src" ]; then
    [ -x "$path" ] || fail "$path ist nicht ausführbar"
    missing_libs=$(ldd "$path" | grep 'not found' || true)
    [ -z "$missing_libs" ] || fail "$path findet Bibliotheken nicht: $missing_libs"
  else
    cmp -s "$path" "$src" || fail "$path ist nicht $src"
  fi
  echo "ok  $path"
done <<<"$expected"
while read -r path; do
  [ -f "$path" ] || continue
  cut -f1 <<<"$expected" | grep -qxF "$path" || fail "unerwartete Datei im Paket: $path"
done <<<"$listed"
for plugin in libqt6sql6-psql:libqsqlpsql.so libqt6sql6-odbc:libqsqlodbc.so; do
  file=$(dpkg -L "${plugin%%:*}" | grep "/sqldrivers/${plugin#*:}$" || true)
  [ -n "$file" ] && [ -f "$file" ] || fail "Qt-SQL-Treiber ${plugin#*:} fehlt"
  echo "ok  $file (${plugin%%:*})"
done

step "Desktop-Eintrag (desktop-file-validate $DESKTOP)"
validate=$(desktop-file-validate "$DESKTOP" 2>&1) || fail "desktop-file-validate: $validate"
[ -z "$validate" ] || fail "desktop-file-validate meldet: $validate"
echo "desktop-file-validate: keine Meldung"
entry() { sed -n '/^\[Desktop Entry\]/,/^\[/s/^'"$1"'=//p' "$DESKTOP" | head -1; }
icon=$(entry Icon)
[ -f "$PREFIX/share/icons/hicolor/64x64/apps/$icon.png" ] || fail "Symbol $icon nicht im Symbolthema hicolor"
# The Exec line without its field codes; this entry takes no files or addresses.
exec_line=$(entry Exec | sed -E 's/ ?%[fFuUdDnNickvm]//g')
read -ra exec_words <<<"$exec_line"
[ ${#exec_words[@]} -gt 0 ] || fail "der Desktop-Eintrag hat keine Exec-Zeile"
program=$(command -v "${exec_words[0]}" || true)
[ "$program" = "$PREFIX/bin/VemoKanzleiumstellung" ] \
  || fail "Exec=$exec_line führt nicht zum installierten Programm (gefunden: ${program:-nichts})"
echo "Exec=$exec_line -> $program"

step "Demo-Datenbank und Suite-Verzeichnis"
bash scripts/db.sh start
# The installed hash tool makes the demo login's hash.
VEMO_PWHASH=$PREFIX/bin/vk_pwhash bash scripts/db.sh seed
bash scripts/db.sh demo
eval "$(bash scripts/db.sh env)"
HOME_DIR=${VEMO_SUITE_HOME:-$ROOT/.local/demo-suite}
bash scripts/suite-home.sh "$HOME_DIR" vemo_demo
echo "VEMO_SUITE_HOME=$HOME_DIR"

step "Start aus dem Desktop-Eintrag unter Xvfb"
: >"$OUT/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$OUT/display" 2>"$OUT/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$OUT/display" ] && break; sleep 0.1; done
[ -s "$OUT/display" ] || fail "Xvfb startet nicht ($OUT/xvfb.log)"
DISPLAY=:$(tr -d '[:space:]' <"$OUT/display")
export DISPLAY
echo "DISPLAY=$DISPLAY"

screenshot() { import -window root "$1"; echo "Bildschirmfoto: $1" >&2; }
# Waits for a visible window whose title is exactly $1 and prints its id.
await_window() {
  local id
  id=$(timeout "$2" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
  [ -n "$id" ] || { screenshot "$OUT/fehler.png"; fail "kein Fenster \"$1\" nach $2 s (Ausgabe: $OUT/program.log)"; }
  echo "$id"
}

touch "$OUT/start-marker"
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb VEMO_SUITE_HOME="$HOME_DIR" "${exec_words[@]}" >"$OUT/program.log" 2>&1 &
PROG_PID=$!

login=$(await_window Anmeldung 60)
user=$(sed -n 's/^DemoBenutzer=//p' config/demo.ini | head -1)
xdotool windowfocus --sync "$login"
xdotool type --delay 30 "$user"
xdotool key Tab
# The password goes from the settings file through a pipe, never onto a command line.
bash scripts/db.sh password | tr -d '\n' | xdotool type --delay 30 --file -
xdotool key Return
echo "Anmeldung als \"$user\" abgeschickt"

main=$(await_window "Vemo Kanzleiumstellung" 90)
kill -0 "$PROG_PID" 2>/dev/null || fail "das Programm hat sich beendet ($OUT/program.log)"
echo "Hauptfenster $main"
sleep 2
screenshot "$OUT/start.png"
colours=$(identify -format '%k' "$OUT/start.png")
[ "$colours" -gt 50 ] || fail "das Bildschirmfoto ist leer ($colours Farben)"
# Menus and task bars tie the window to its desktop entry through the window class.
wm_class=$(xprop -id "$main" WM_CLASS | sed -n 's/.*= "[^"]*", "\(.*\)"$/\1/p')
[ "$wm_class" = "$(entry StartupWMClass)" ] || fail "Fensterklasse \"$wm_class\" ist nicht StartupWMClass"
echo "Fensterklasse $wm_class"
# This start's protocol: the office list was read, and no problem was recorded.
protocol=$(find "$HOME_DIR/protokoll" -name 'VemoKanzleiumstellung_*.log' -newer "$OUT/start-marker" | head -1)
[ -n "$protocol" ] || fail "kein Protokoll dieses Starts in $HOME_DIR/protokoll"
awk -F'\t' '$3 == "mShowKanzleien" { found = 1 } END { exit !found }' "$protocol" \
  || fail "das Protokoll $protocol nennt die Kanzleiliste nicht"
problems=$(awk -F'\t' '$2 == 2' "$protocol")
[ -z "$problems" ] || fail "Probleme im Protokoll $protocol: $problems"
echo "Protokoll $protocol: Kanzleiliste gelesen, keine Probleme"

step "Beenden über \"Abbrechen\""
xdotool windowfocus --sync "$main"
xdotool key alt+a
rc=""
for _ in $(seq 300); do
  if ! kill -0 "$PROG_PID" 2>/dev/null; then
    rc=0
    wait "$PROG_PID" || rc=$?
    break
  fi
  sleep 0.1
done
[ -n "$rc" ] || { screenshot "$OUT/fehler.png"; fail "das Programm endet nicht nach \"Abbrechen\""; }
PROG_PID=""
[ "$rc" = 0 ] || fail "das Programm endet mit Code $rc ($OUT/program.log)"
echo "Programm beendet (Code 0)"

echo
echo "Paket geprüft: $DEB"
echo "Bildschirmfoto des Starts: $OUT/start.png"
