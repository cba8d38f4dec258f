#!/usr/bin/env bash
# The Windows program: cross-built here with mingw-w64 and tested under Wine (docs/windows.md).
#
#   scripts/windows.sh build        Qt, libsodium and GoogleTest for mingw into the cache (once), then the
#                                   program, vk_headless, vk_pwhash and the test binaries into build/windows
#   scripts/windows.sh test [-R re] the Windows test binaries under Wine against the private cluster
#                                   (scripts/db.sh; through Wine's odbc32, the host's unixODBC and psqlODBC);
#                                   further arguments go to ctest; without any, the labels that pass there
#   scripts/windows.sh exec PROG …  runs a Windows program under Wine with the DLL path of Qt and the
#                                   mingw runtime (CTest's emulator for the Windows tree)
#   scripts/windows.sh shot [FILE]  starts VemoKanzleiumstellung.exe under Xvfb + Wine on the demo database,
#                                   logs in and takes screenshots of the login and the main window
#   scripts/windows.sh package      the NSIS installer (build/windows/package), then checked in the
#                                   Wine prefix: silent install, list, the installed program started
#                                   (screenshots), uninstall; VK_PACKAGE_CHECK=0 only makes it
#   scripts/windows.sh e2e          a whole changeover through vk_headless.exe under Wine, its
#                                   protocol's counts against the Linux driver's on the same data
#   scripts/windows.sh e2e-tds      the same changeover, its check and its undo against the T-SQL test
#                                   engine (scripts/tds.sh), Wine's odbc32 → unixODBC → FreeTDS
#   scripts/windows.sh ci           build, test, e2e (e2e-tds unless VK_TDS=0) and package in one (the pass of scripts/test.sh);
#                                   fails, saying so, when the ready Qt is missing
#   scripts/windows.sh qt|sodium|gtest|prefix   one step of the above on its own
#   scripts/windows.sh env          prints the environment for working by hand (eval "$(… env)")
#
# Settings (environment):
#   VK_WINDOWS_CACHE       cache of the libraries for Windows and the Wine prefix
#                          (default ~/.cache/vemo-windows; kept between runs, nothing of it is committed)
#   VK_WINDOWS_QT_ARCHIVE  the ready Qt for mingw (default ../shared/toolchains/qt-6.4.2-mingw-w64.tar.xz
#                          beside the repository); when it is missing, Qt is built from Debian's qt6-base
#                          source package with the configure line of that archive's README (about 75 min)
#   VK_BUILD_DIR           the build tree (default build/windows); VK_JOBS parallel jobs
#   VK_TEST_JOBS           parallel tests under Wine (default 2)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE=${VK_WINDOWS_CACHE:-$HOME/.cache/vemo-windows}
export VK_WINDOWS_CACHE=$CACHE
BUILD=${VK_BUILD_DIR:-$ROOT/build/windows}
JOBS=${VK_JOBS:-$(nproc)}
QT_VERSION=6.4.2
QT_ARCHIVE=${VK_WINDOWS_QT_ARCHIVE:-$ROOT/../shared/toolchains/qt-$QT_VERSION-mingw-w64.tar.xz}
TOOLCHAIN=$ROOT/cmake/mingw-w64.cmake
HOST=x86_64-w64-mingw32
export WINEPREFIX=${WINEPREFIX:-$CACHE/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono and no Gecko: the prefix is made without asking for them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}

# Debian's wine wrapper asks for the 32-bit Wine on every start; the programs here are 64-bit.
WINE=wine
[ -x /usr/lib/wine/wine64 ] && WINE=/usr/lib/wine/wine64

say() { echo "windows.sh: $*" >&2; }
die() { echo "windows.sh: $*" >&2; exit 1; }

# A Unix path as Wine's drive Z: names it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# --- Debian source packages ---------------------------------------------------------------------
# apt-get source needs a deb-src entry; the machine's own sources stay untouched: a private copy of
# its entries as deb-src, with private package lists, in the cache.
apt_source() {
  local pkg=$1 dest=$2
  local apt=$CACHE/apt
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/archives/partial" "$dest"
  local src found=0
  for src in /etc/apt/sources.list.d/*.sources; do
    [ -f "$src" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$src" > "$apt/sources.list.d/$(basename "$src")"
    found=1
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt/sources.list.d/main.list"
    found=1
  fi
  [ $found = 1 ] || die "keine APT-Quellen gefunden (/etc/apt/sources.list.d/*.sources)"
  local opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache::Archives=$apt/archives"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=$(id -un)")
  if [ -z "$(ls -A "$apt/lists" 2>/dev/null | grep -v partial)" ] || ! (cd "$dest" && apt-get "${opts[@]}" -qq source --download-only "$pkg" >/dev/null 2>&1); then
    apt-get "${opts[@]}" -qq update >/dev/null
    (cd "$dest" && apt-get "${opts[@]}" -qq source --download-only "$pkg" >/dev/null)
  fi
}

# --- Qt for mingw ------------------------------------------------------------------------------
qt() {
  local prefix=$CACHE/qt
  [ -f "$prefix/.vk-ready" ] && return 0
  rm -rf "$prefix"
  if [ -f "$QT_ARCHIVE" ]; then
    say "Qt $QT_VERSION für mingw aus $QT_ARCHIVE"
    local tmp; tmp=$(mktemp -d "$CACHE/qt-unpack.XXXXXX")
    tar -xJf "$QT_ARCHIVE" -C "$tmp"
    mv "$tmp"/qt-* "$prefix"
    rmdir "$tmp"
    echo "$QT_ARCHIVE" > "$prefix/.vk-ready"
  else
    qt_from_source "$prefix"
  fi
}

# The same Qt as the ready archive, from Debian's qt6-base source package: the configure line of
# ../shared/toolchains/README.md. About 1 220 build steps, 75 minutes on two cores.
qt_from_source() {
  local prefix=$1 src=$CACHE/src/qt6-base
  say "Qt $QT_VERSION für mingw wird aus Debians Quellpaket qt6-base gebaut (dauert über eine Stunde)"
  [ -x /usr/lib/qt6/libexec/moc ] || die "die Host-Werkzeuge von Qt fehlen (qt6-base-dev-tools)"
  local host_version; host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
  case "$host_version" in
    $QT_VERSION*) ;;
    *) die "die Host-Werkzeuge sind Qt $host_version, gebraucht wird $QT_VERSION" ;;
  esac
  apt_source qt6-base "$src"
  local orig; orig=$(ls "$src"/qt6-base_$QT_VERSION*.orig.tar.* | head -1)
  [ -n "$orig" ] || die "Quellpaket qt6-base $QT_VERSION nicht gefunden"
  rm -rf "$src/qtbase-everywhere-src-$QT_VERSION" "$src/build"
  tar -xf "$orig" -C "$src"
  VK_WINDOWS_PREFIXES="$prefix" cmake -G Ninja -S "$src/qtbase-everywhere-src-$QT_VERSION" -B "$src/build" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_opengl_dynamic=OFF \
    -DFEATURE_opengl_desktop=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_sql_odbc=ON -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_sqlite=OFF \
    -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_xml=ON -DFEATURE_testlib=ON -DFEATURE_concurrent=ON
  VK_WINDOWS_PREFIXES="$prefix" cmake --build "$src/build" --parallel "$JOBS"
  VK_WINDOWS_PREFIXES="$prefix" cmake --install "$src/build" >/dev/null
  echo "qt6-base $QT_VERSION (Debian-Quellpaket)" > "$prefix/.vk-ready"
  rm -rf "$src/build" "$src/qtbase-everywhere-src-$QT_VERSION"
}

# --- libsodium for mingw (Debian's source package, static) -----------------------------------------
sodium() {
  local prefix=$CACHE/libsodium src=$CACHE/src/libsodium
  [ -f "$prefix/.vk-ready" ] && return 0
  say "libsodium für mingw aus Debians Quellpaket"
  rm -rf "$prefix" "$src"
  apt_source libsodium "$src"
  (cd "$src" && dpkg-source -x --no-check ./*.dsc work >/dev/null)
  (
    cd "$src/work"
    ./autogen.sh -s >/dev/null 2>&1 || autoreconf -fi >/dev/null
    ./configure --host=$HOST CC=$HOST-gcc-posix --prefix="$prefix" --disable-shared --enable-static \
      --disable-dependency-tracking >/dev/null
    make -j "$JOBS" >/dev/null
    make install >/dev/null
  )
  dpkg-query -W -f='libsodium ${Version}\n' libsodium-dev > "$prefix/.vk-ready" 2>/dev/null || echo libsodium > "$prefix/.vk-ready"
  rm -rf "$src"
}

# --- GoogleTest for mingw (/usr/src/googletest, Debian's googletest) -----------------------------
gtest() {
  local prefix=$CACHE/googletest work=$CACHE/src/googletest-build
  [ -f "$prefix/.vk-ready" ] && return 0
  [ -f /usr/src/googletest/CMakeLists.txt ] || die "/usr/src/googletest fehlt (Paket googletest)"
  say "GoogleTest für mingw aus /usr/src/googletest"
  rm -rf "$prefix" "$work"
  cmake -G Ninja -S /usr/src/googletest -B "$work" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF >/dev/null
  cmake --build "$work" --parallel "$JOBS" >/dev/null
  cmake --install "$work" >/dev/null
  dpkg-query -W -f='googletest ${Version}\n' googletest > "$prefix/.vk-ready"
  rm -rf "$work"
}

# --- SimpleIni: one header, Debian's (libsimpleini-dev) ------------------------------------------
simpleini() {
  [ -f /usr/include/SimpleIni.h ] || die "/usr/include/SimpleIni.h fehlt (Paket libsimpleini-dev)"
  mkdir -p "$CACHE/simpleini/include"
  cmp -s /usr/include/SimpleIni.h "$CACHE/simpleini/include/SimpleIni.h" \
    || cp /usr/include/SimpleIni.h "$CACHE/simpleini/include/SimpleIni.h"
}

# --- the mingw runtime DLLs that every program needs beside it -----------------------------------
runtime() {
  local dir=$CACHE/mingw-runtime dll
  mkdir -p "$dir"
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    local f; f=$($HOST-g++-posix -print-file-name=$dll)
    [ -f "$f" ] || f=/usr/$HOST/lib/$dll
    [ -f "$f" ] || die "$dll nicht gefunden"
    cmp -s "$f" "$dir/$dll" || cp "$f" "$dir/$dll"
  done
}

build() {
  bash "$ROOT/scripts/install-deps.sh" windows
  mkdir -p "$CACHE"
  qt
  sodium
  gtest
  simpleini
  runtime
  local launch=()
  command -v ccache >/dev/null && launch=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cd "$ROOT"
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake --preset windows -B "$BUILD" "${launch[@]}" >/dev/null
  fi
  cmake --build "$BUILD" -j "$JOBS"
}

# --- Wine --------------------------------------------------------------------------------------
# The Windows names of the desktop's fonts, answered by DejaVu Sans (fonts-dejavu-core). A Wine without
# Windows fonts has no TrueType font behind them; Qt's program font then fell on one whose text the
# line edits could not draw (no digit, no cursor in any entry field, while labels and buttons showed
# theirs). A real Windows has Tahoma and Segoe UI; this only makes the prefix look like one.
WINE_UI_FONTS=("MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI" "MS Sans Serif" "Microsoft Sans Serif")

prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/.vk-fonts" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      say "lege das Wine-Präfix $WINEPREFIX an"
      DISPLAY= wineboot --init >/dev/null 2>&1 || true
      wineserver -w
    fi
    if [ -f "$WINEPREFIX/system.reg" ] && [ ! -f "$WINEPREFIX/.vk-fonts" ]; then
      local f
      for f in "${WINE_UI_FONTS[@]}"; do
        DISPLAY= "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
          /v "$f" /t REG_SZ /d "DejaVu Sans" /f >/dev/null 2>&1 || die "Schriftersatz für $f nicht eingetragen"
      done
      wineserver -w
      touch "$WINEPREFIX/.vk-fonts"
    fi
  ) 9>"$WINEPREFIX.lock" || die "das Wine-Präfix $WINEPREFIX ließ sich nicht einrichten"
  [ -f "$WINEPREFIX/system.reg" ] || die "das Wine-Präfix $WINEPREFIX ließ sich nicht anlegen"
}

wine_env() {
  export WINEPATH="$(winpath "$CACHE/qt/bin");$(winpath "$CACHE/mingw-runtime")"
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
}

run_exec() {
  [ $# -ge 1 ] || die "Aufruf: $0 exec PROGRAMM [ARGUMENTE …]"
  prefix
  wine_env
  exec "$WINE" "$@"
}

# The private cluster running and its environment set, the Wine prefix made and Wine's environment
# set: what the tests and the end-to-end run under Wine start from.
cluster_and_prefix() {
  export VEMO_PG_DIR=${VEMO_PG_DIR:-/tmp/vemo-pg-$(id -un)}
  bash "$ROOT/scripts/db.sh" status >/dev/null || bash "$ROOT/scripts/db.sh" start
  eval "$(bash "$ROOT/scripts/db.sh" env)"
  prefix
  wine_env
}

# The Windows test binaries under CTest (the emulator is this script's exec), on the private cluster.
# Without arguments: every label (errors, service, db, suite, preview, changeover, grid, widgets, app)
# but the app tests that cannot run under Wine (docs/windows.md says why): the scheduler stand-in is not
# built for Windows, SIGTERM is a Unix signal, and the offscreen platform under Wine measures without real
# fonts. Otherwise the arguments go to ctest as they are (e.g. -L app, -R Protocol).
WINE_LEFT_OUT='^(Scheduler\.|Startup\.RunsItsStepsInOrder|Startup\.AnUnreachableScheduler|Headless\.SigtermDuringARun|ScreenFit\.TheWindowOpensInsideTheScreen)'

run_test() {
  [ -f "$BUILD/CTestTestfile.cmake" ] || die "erst bauen: $0 build"
  cluster_and_prefix
  local args=("$@")
  [ ${#args[@]} -eq 0 ] && args=(-L '^(errors|service|db|suite|preview|changeover|grid|widgets|app)$' -E "$WINE_LEFT_OUT")
  # One wineserver for the whole pass. The prefix's own processes (services, the desktop) start
  # with the first program and keep its output open: started here, apart from CTest, whose pipes
  # would otherwise stay open until each test's time runs out.
  wineserver -p
  "$WINE" "$BUILD/tests/errors/vk_tests_errors.exe" --gtest_list_tests >/dev/null 2>&1 </dev/null || true
  local rc=0
  ctest --test-dir "$BUILD" --output-on-failure -j "${VK_TEST_JOBS:-2}" --timeout 600 "${args[@]}" || rc=$?
  wineserver -k || true
  return $rc
}

# vk_pwhash.exe as the seed's hasher (scripts/db.sh runs it as a program): under Wine, with the line
# end of Windows taken off its answer.
pwhash_wrapper() {
  local w=$CACHE/vk_pwhash-wine
  printf '#!/bin/sh\nbash "%s" exec "%s" | tr -d "\\r"\n' "$ROOT/scripts/windows.sh" "$BUILD/tools/vk_pwhash.exe" > "$w"
  chmod +x "$w"
  echo "$w"
}

# Starts VemoKanzleiumstellung.exe under Xvfb + Wine on a fresh copy of the demo database (the
# Windows platform plugin, through ODBC), takes a screenshot of the login and of the main window
# with the office list, and ends it through "Abbrechen". DIR (default build/windows/screenshots)
# gets login.png and main.png; VK_WINDOWS_DISPLAY (default :99) is the Xvfb display.
shot() {
  local out=${1:-$BUILD/screenshots} display=${VK_WINDOWS_DISPLAY:-:99}
  local exe=${VK_SHOT_EXE:-$BUILD/src/app/VemoKanzleiumstellung.exe}
  [ -f "$exe" ] || die "erst bauen: $0 build"
  export VEMO_PG_DIR=${VEMO_PG_DIR:-/tmp/vemo-pg-$(id -un)}
  bash "$ROOT/scripts/db.sh" start >/dev/null
  VEMO_PWHASH=$(pwhash_wrapper) bash "$ROOT/scripts/db.sh" seed >/dev/null
  bash "$ROOT/scripts/db.sh" demo >/dev/null
  eval "$(bash "$ROOT/scripts/db.sh" env)"
  local home=$ROOT/.local/windows-suite
  VEMO_SUITE_DRIVER=QODBC bash "$ROOT/scripts/suite-home.sh" "$home" vemo_demo
  prefix
  wine_env
  # An installed program finds its DLLs beside it, as on an office PC: no path of the build's.
  [ -n "${VK_SHOT_EXE:-}" ] && unset WINEPATH
  mkdir -p "$out"
  local xvfb app sched=""
  Xvfb "$display" -screen 0 1920x1080x24 >/dev/null 2>&1 &
  xvfb=$!
  # The Linux scheduler stand-in keeps the heartbeat fresh where a Linux tree has one.
  for s in "$ROOT"/build/{app,test}/tools/vk_scheduler; do
    if [ -x "$s" ]; then "$s" --suite-home="$home" >/dev/null 2>&1 & sched=$!; break; fi
  done
  export DISPLAY=$display
  sleep 2
  QT_QPA_PLATFORM=windows "$WINE" "$exe" "--suite-home=$(winpath "$home")" \
    >"$out/program.log" 2>&1 &
  app=$!
  wait_window() { local i; for i in $(seq 1 120); do xdotool search --name "$1" 2>/dev/null | head -1 && return 0; sleep 0.5; done; return 1; }
  local w rc=0
  if w=$(wait_window '^Anmeldung$'); then
    sleep 1
    import -window root "$out/login.png"
    xdotool windowfocus "$w" 2>/dev/null || true
    xdotool type --delay 50 "$(sed -n 's/^DemoBenutzer=//p' "$ROOT/config/demo.ini" | head -1)"
    xdotool key Tab
    xdotool type --delay 50 "$(bash "$ROOT/scripts/db.sh" password)"
    xdotool key Return
    if w=$(wait_window '^Vemo Kanzleiumstellung$'); then
      sleep 5
      # The scheduler's warning, where there is no stand-in: answered.
      local box; box=$(xdotool search --name '^Achtung$' 2>/dev/null | head -1) || true
      [ -n "$box" ] && { xdotool windowfocus "$box" 2>/dev/null; xdotool key Return; sleep 2; }
      import -window root "$out/main.png"
      xdotool windowfocus "$w" 2>/dev/null || true
      xdotool key alt+a
    else
      say "das Hauptfenster ist nicht erschienen (siehe $out/program.log)"; rc=1
    fi
  else
    say "die Anmeldung ist nicht erschienen (siehe $out/program.log)"; rc=1
  fi
  local i
  for i in $(seq 1 60); do kill -0 "$app" 2>/dev/null || break; sleep 0.5; done
  kill "$app" 2>/dev/null || true
  [ -n "$sched" ] && kill "$sched" 2>/dev/null
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  [ $rc = 0 ] && say "Bildschirmfotos: $out/login.png, $out/main.png"
  return $rc
}

# --- the installer (NSIS) -----------------------------------------------------------------------
# The DLLs a Windows binary loads that are not the system's: its imports found in Qt's bin or the
# mingw runtime, and theirs in turn (objdump's import table).
dll_closure() {
  local -A seen=()
  local todo=("$@") f name dir
  while [ ${#todo[@]} -gt 0 ]; do
    f=${todo[0]}; todo=("${todo[@]:1}")
    while read -r name; do
      [ -n "${seen[${name,,}]:-}" ] && continue
      for dir in "$CACHE/qt/bin" "$CACHE/mingw-runtime"; do
        if [ -f "$dir/$name" ]; then
          seen[${name,,}]=1
          echo "$dir/$name"
          todo+=("$dir/$name")
        fi
      done
    done < <($HOST-objdump -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done
}

# Stages what an office PC gets in build/windows/package/stage (the manifest lists it) and makes
# build/windows/package/VemoKanzleiumstellung-<version>-setup.exe with NSIS: the program and its
# tools, the Qt DLLs and plugins they load (platform, style, ODBC SQL driver; print support is in
# Qt6PrintSupport itself on Windows), the mingw runtime, the SQL Server scripts, a start-menu entry
# with the icon, an entry under "Apps" with its uninstaller.
make_package() {
  local exe=$BUILD/src/app/VemoKanzleiumstellung.exe
  [ -f "$exe" ] || die "erst bauen: $0 build"
  command -v makensis >/dev/null || die "makensis fehlt (Paket nsis: scripts/install-deps.sh windows)"
  local version; version=$(sed -n 's/^project(VemoKanzleiumstellung VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
  local out=$BUILD/package stage=$BUILD/package/stage
  rm -rf "$out"
  mkdir -p "$stage"/{platforms,styles,sqldrivers,sql,translations}
  cp "$exe" "$BUILD/tools/vk_headless.exe" "$BUILD/tools/vk_pwhash.exe" "$stage/"
  cp "$CACHE/qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
  cp "$CACHE/qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
  cp "$CACHE/qt/plugins/sqldrivers/qsqlodbc.dll" "$stage/sqldrivers/"
  cp "$ROOT"/db/sqlserver/*.sql "$stage/sql/"
  # Qt's own texts in German (file and print dialogs, standard buttons, the entries' context menus):
  # the program looks for qtbase_de.qm in translations\ beside itself (src/widgets/QtGermanTexts.cpp).
  # The catalogue is the same file on every platform: Debian's, of the same Qt version.
  local qm=/usr/share/qt6/translations/qtbase_de.qm
  [ -f "$qm" ] || die "$qm fehlt (Paket qt6-translations-l10n: scripts/install-deps.sh)"
  cp "$qm" "$stage/translations/"
  local f
  dll_closure "$stage"/*.exe "$stage"/{platforms,styles,sqldrivers}/*.dll | sort -u | while read -r f; do cp "$f" "$stage/"; done
  # Debug symbols stay in the build tree; an office PC gets the code only.
  $HOST-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
  convert "$ROOT/src/app/resources/VemoKanzleiumstellung.png" -define icon:auto-resize=256,48,32,16 \
    "$stage/VemoKanzleiumstellung.ico"
  (cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) > "$out/manifest.txt"

  local nsi=$out/installer.nsi
  {
    cat <<NSI
Unicode true
; A 64-bit installer: the program is 64-bit, and a 64-bit Wine runs it without a 32-bit one beside it.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
Name "Vemo Kanzleiumstellung"
OutFile "VemoKanzleiumstellung-$version-setup.exe"
InstallDir "\$PROGRAMFILES64\\Vemo Kanzlei"
InstallDirRegKey HKLM "Software\\VemoKanzleiumstellung" "InstallDir"
ShowInstDetails show
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
!define UNINST "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VemoKanzleiumstellung"

Section "Programm"
  SetRegView 64
  SetShellVarContext all
NSI
    local dir
    for dir in "" platforms styles sqldrivers sql translations; do
      echo "  SetOutPath \"\$INSTDIR${dir:+\\$dir}\""
      (cd "$stage" && find "./$dir" -maxdepth 1 -type f | sed 's|^\./||' | LC_ALL=C sort) | while read -r f; do
        echo "  File \"/oname=$(basename "$f")\" \"stage/$f\""
      done
    done
    cat <<NSI
  SetOutPath "\$INSTDIR"
  WriteUninstaller "\$INSTDIR\\Deinstallieren.exe"
  CreateDirectory "\$SMPROGRAMS\\Vemo Kanzlei"
  CreateShortcut "\$SMPROGRAMS\\Vemo Kanzlei\\Vemo Kanzleiumstellung.lnk" "\$INSTDIR\\VemoKanzleiumstellung.exe" "" "\$INSTDIR\\VemoKanzleiumstellung.ico"
  WriteRegStr HKLM "Software\\VemoKanzleiumstellung" "InstallDir" "\$INSTDIR"
  WriteRegStr HKLM "\${UNINST}" "DisplayName" "Vemo Kanzleiumstellung"
  WriteRegStr HKLM "\${UNINST}" "DisplayVersion" "$version"
  WriteRegStr HKLM "\${UNINST}" "Publisher" "Vemo"
  WriteRegStr HKLM "\${UNINST}" "DisplayIcon" "\$INSTDIR\\VemoKanzleiumstellung.ico"
  WriteRegStr HKLM "\${UNINST}" "InstallLocation" "\$INSTDIR"
  WriteRegStr HKLM "\${UNINST}" "UninstallString" '"\$INSTDIR\\Deinstallieren.exe"'
  WriteRegStr HKLM "\${UNINST}" "QuietUninstallString" '"\$INSTDIR\\Deinstallieren.exe" /S'
  WriteRegDWORD HKLM "\${UNINST}" "NoModify" 1
  WriteRegDWORD HKLM "\${UNINST}" "NoRepair" 1
SectionEnd

; Removes exactly what was installed: a folder chosen by hand (even C:\\Program Files itself) keeps
; everything else; the settings and protocols in the suite home stay.
Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
NSI
    (cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) | while read -r f; do
      echo "  Delete \"\$INSTDIR\\${f//\//\\}\""
    done
    cat <<NSI
  Delete "\$INSTDIR\\Deinstallieren.exe"
  RMDir "\$INSTDIR\\platforms"
  RMDir "\$INSTDIR\\styles"
  RMDir "\$INSTDIR\\sqldrivers"
  RMDir "\$INSTDIR\\sql"
  RMDir "\$INSTDIR\\translations"
  RMDir "\$INSTDIR"
  Delete "\$SMPROGRAMS\\Vemo Kanzlei\\Vemo Kanzleiumstellung.lnk"
  RMDir "\$SMPROGRAMS\\Vemo Kanzlei"
  DeleteRegKey HKLM "\${UNINST}"
  DeleteRegKey HKLM "Software\\VemoKanzleiumstellung"
SectionEnd
NSI
  } > "$nsi"
  (cd "$out" && makensis -V2 -INPUTCHARSET UTF8 installer.nsi >/dev/null) || die "makensis ist fehlgeschlagen ($nsi)"
  PACKAGE_FILE=$out/VemoKanzleiumstellung-$version-setup.exe
  say "Installationsprogramm: $PACKAGE_FILE ($(du -h "$PACKAGE_FILE" | cut -f1)), $(wc -l < "$out/manifest.txt") Dateien"
}

# The installer checked in the Wine prefix: installed silently into its default folder (with a
# blank: C:\Program Files\Vemo Kanzlei), its files listed against the manifest, the start-menu entry there, the installed
# program started on the demo database (screenshots of the login and the main window with the
# office list, ended through "Abbrechen"), then uninstalled and nothing of it left.
check_package() {
  prefix
  local target='C:\Program Files\Vemo Kanzlei'
  local unix; unix="$WINEPREFIX/drive_c/Program Files/Vemo Kanzlei"
  local menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vemo Kanzlei"
  # What an earlier, interrupted check left.
  [ -e "$unix" ] && { "$WINE" "$unix/Deinstallieren.exe" /S >/dev/null 2>&1 || true; wineserver -w; rm -rf "$unix"; }
  say "installiere still nach $target"
  "$WINE" "$PACKAGE_FILE" /S >/dev/null 2>&1 || die "die Installation ist fehlgeschlagen"
  wineserver -w
  local listed; listed=$(cd "$unix" && find . -type f ! -name Deinstallieren.exe | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$listed" != "$(cat "$BUILD/package/manifest.txt")" ]; then
    diff <(echo "$listed") "$BUILD/package/manifest.txt" >&2 || true
    die "installiert wurde nicht, was das Paket enthalten soll"
  fi
  [ -f "$unix/Deinstallieren.exe" ] || die "das Deinstallationsprogramm fehlt"
  [ -f "$menu/Vemo Kanzleiumstellung.lnk" ] || die "der Eintrag im Startmenü fehlt"
  grep -qx 'translations/qtbase_de.qm' <<<"$listed" || die "Qts deutscher Katalog translations/qtbase_de.qm fehlt"
  say "installiert: $(echo "$listed" | wc -l) Dateien wie im Paket (mit translations/qtbase_de.qm), Startmenü-Eintrag da"
  local rc=0
  VK_SHOT_EXE="$unix/VemoKanzleiumstellung.exe" shot "$BUILD/package/screenshots" || rc=$?
  "$WINE" "$unix/Deinstallieren.exe" /S >/dev/null 2>&1 || true
  wineserver -w
  # The uninstaller copies itself away and removes the folder from there: waited for.
  local i
  for i in $(seq 1 40); do [ -e "$unix" ] || break; sleep 0.5; done
  [ ! -e "$unix" ] || die "nach der Deinstallation ist $unix noch da: $(ls -A "$unix" | tr '\n' ' ')"
  [ ! -e "$menu" ] || die "nach der Deinstallation ist der Startmenü-Eintrag noch da"
  say "deinstalliert: nichts übrig"
  return $rc
}

package() {
  make_package
  [ "${VK_PACKAGE_CHECK:-1}" = 0 ] || check_package
}

# The whole changeover through vk_headless.exe under Wine, beside the Linux driver of the test tree:
# office 1 → 2 with all seven categories on two fresh copies of the demo data (through ODBC on
# Windows, QPSQL on Linux). The Windows run must say that it finished and end by itself with exit
# code 0, both protocols must name the same row counts in the same order, and both databases end
# with the same offices.
e2e() {
  local linux=${VK_LINUX_HEADLESS:-$ROOT/build/test/tools/vk_headless}
  [ -x "$linux" ] || die "der Linux-Vergleich fehlt: $linux (erst bash scripts/build.sh test)"
  [ -f "$BUILD/tools/vk_headless.exe" ] || die "erst bauen: $0 build"
  cluster_and_prefix
  local work; work=$(mktemp -d /tmp/vk-e2e.XXXXXX)
  local user pw; user=$(sed -n 's/^DemoBenutzer=//p' "$ROOT/config/demo.ini" | head -1)
  pw=$(bash "$ROOT/scripts/db.sh" password)
  local args=(--benutzer="$user" --von=1 --auf=2 --kategorien=0,1,2,3,4,5,6 --umstellung)
  local side db rc=0
  for side in win linux; do
    db=vemo_e2e_$side
    bash "$ROOT/scripts/db.sh" psql -d postgres -c "DROP DATABASE IF EXISTS $db" -c "CREATE DATABASE $db TEMPLATE vemo_template" >/dev/null
    bash "$ROOT/scripts/db.sh" psql -d $db -c "UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'" >/dev/null
  done
  VEMO_SUITE_DRIVER=QODBC bash "$ROOT/scripts/suite-home.sh" "$work/win" vemo_e2e_win
  bash "$ROOT/scripts/suite-home.sh" "$work/linux" vemo_e2e_linux
  # Linux first: its protocol is what the Windows run must match.
  local t0=$SECONDS
  VK_PASSWORT=$pw QT_QPA_PLATFORM=offscreen "$linux" --suite-home="$work/linux" "${args[@]}" >"$work/linux.out" 2>"$work/linux.err" \
    || die "der Linux-Lauf endete mit $?: $(cat "$work/linux.err")"
  say "Linux-Lauf: $((SECONDS - t0)) s"
  t0=$SECONDS
  # The password on standard input: VK_… variables do not reach a Windows program under Wine.
  echo "$pw" | "$WINE" "$BUILD/tools/vk_headless.exe" --suite-home="$(winpath "$work/win")" "${args[@]}" \
    >"$work/win.out" 2>"$work/win.err" &
  local pid=$! i protocol wrc="" released=""
  # The process must end by itself with the code of a finished run (0), at the latest 20 s after
  # its protocol's last entry (the release of the run lock); otherwise it is ended and the pass fails.
  for i in $(seq 1 1200); do
    if ! kill -0 $pid 2>/dev/null; then
      wrc=0; wait $pid || wrc=$?
      break
    fi
    if [ -z "$released" ]; then
      protocol=$(ls "$work/win/protokoll"/*.log 2>/dev/null | head -1) || true
      [ -n "$protocol" ] && tail -1 "$protocol" | grep -q 'Umstellungssperre' && released=$i
    elif [ $((i - released)) -ge 40 ]; then
      break
    fi
    sleep 0.5
  done
  if [ -z "$wrc" ]; then
    kill $pid 2>/dev/null; wineserver -k || true; wait $pid 2>/dev/null || true
    rc=1
    say "der Windows-Prozess endete nicht von selbst${released:+ (20 s nach der Freigabe der Umstellungssperre)}"
  elif [ "$wrc" != 0 ]; then
    rc=1
    say "der Windows-Lauf endete mit $wrc statt 0"
  fi
  say "Windows-Lauf unter Wine: $((SECONDS - t0)) s (Rückgabewert ${wrc:-keiner})"
  grep -q 'Die Umstellung ist abgeschlossen' "$work/win.err" || { rc=1; say "der Windows-Lauf meldet keinen Abschluss: $(tail -3 "$work/win.err")"; }
  counts() { awk -F'\t' '$4 ~ /Datensätze (umgestellt|gelesen)$/ || $3 ~ /^mSend/ {print $3 "\t" $4}' "$1"/protokoll/*.log; }
  [ "$(counts "$work/linux" | wc -l)" -gt 0 ] || { rc=1; say "das Linux-Protokoll nennt keine Zeilenzahlen"; }
  if ! diff <(counts "$work/linux") <(counts "$work/win") >&2; then
    rc=1; say "die Protokolle nennen verschiedene Zeilenzahlen"
  fi
  local q="SELECT string_agg(flkanzlei || ':' || n, ' ' ORDER BY flkanzlei) FROM (SELECT flkanzlei, count(*) n FROM dbo.tauftrag GROUP BY 1) a"
  local a b
  a=$(bash "$ROOT/scripts/db.sh" psql -d vemo_e2e_linux -tAc "$q")
  b=$(bash "$ROOT/scripts/db.sh" psql -d vemo_e2e_win -tAc "$q")
  [ "$a" = "$b" ] || { rc=1; say "die Aufträge liegen verschieden: Linux $a, Windows $b"; }
  [ $rc = 0 ] && say "Umstellung durch vk_headless.exe: $(counts "$work/win" | wc -l) Zählungen wie unter Linux, Aufträge je Kanzlei $b"
  # What the T-SQL engine's runs must count alike (e2e_tds).
  counts "$work/linux" >"$BUILD/e2e-counts-postgresql.txt"
  bash "$ROOT/scripts/db.sh" psql -d postgres -c "DROP DATABASE IF EXISTS vemo_e2e_win" -c "DROP DATABASE IF EXISTS vemo_e2e_linux" >/dev/null
  rm -rf "$work"
  return $rc
}

# The same changeover against the T-SQL test engine (scripts/tds.sh), as an office PC reaches SQL
# Server: vk_headless.exe under Wine → Wine's odbc32 → unixODBC → FreeTDS, beside the Linux driver
# on a database of its own. Each runs the changeover, its check and its undo; the changeover's counts
# must be those of the Linux driver there and of the run on PostgreSQL (e2e), the check must say the
# same on both, and after the undo both databases hold the seed's offices again.
e2e_tds() {
  local linux=${VK_LINUX_HEADLESS:-$ROOT/build/test/tools/vk_headless}
  [ -x "$linux" ] || die "der Linux-Vergleich fehlt: $linux (erst bash scripts/build.sh test)"
  [ -f "$BUILD/tools/vk_headless.exe" ] || die "erst bauen: $0 build"
  cluster_and_prefix
  bash "$ROOT/scripts/tds.sh" status >/dev/null || { bash "$ROOT/scripts/tds.sh" start \
    && VEMO_PWHASH="$ROOT/build/test/tools/vk_pwhash" bash "$ROOT/scripts/tds.sh" seed; }
  eval "$(bash "$ROOT/scripts/tds.sh" env)"
  local work; work=$(mktemp -d /tmp/vk-e2e-tds.XXXXXX)
  local user pw app; user=$(sed -n 's/^DemoBenutzer=//p' "$ROOT/config/demo.ini" | head -1)
  pw=$(bash "$ROOT/scripts/db.sh" password)
  app=$(bash "$ROOT/scripts/tds.sh" app-password)
  local side rc=0 q
  q="SELECT CONCAT(flKanzlei, ':', COUNT(*)) FROM dbo.tAuftrag GROUP BY flKanzlei ORDER BY flKanzlei"
  for side in win linux; do
    bash "$ROOT/scripts/tds.sh" copy vemo_e2e_tds_$side
    printf 'UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = DATEADD(DAY, 1, SYSDATETIMEOFFSET())\nGO\n' \
      | bash "$ROOT/scripts/tds.sh" tsql -D vemo_e2e_tds_$side >/dev/null 2>&1
    VEMO_SUITE_DRIVER=TDS bash "$ROOT/scripts/suite-home.sh" "$work/$side" vemo_e2e_tds_$side
  done
  orders() { bash "$ROOT/scripts/tds.sh" tsql -D "$1" <<<"$q"$'\nGO' 2>/dev/null | grep -E '^[0-9]+:[0-9]+$' | tr '\n' ' '; }
  local before; before=$(orders vemo_e2e_tds_linux)
  # One step of both drivers; the expected exit code, then the step's name for the messages.
  step() {
    local want=$1 name=$2; shift 2
    local lrc=0 wrc=0
    VK_PASSWORT=$pw VEMO_DB_PASSWORD=$app QT_QPA_PLATFORM=offscreen "$linux" --suite-home="$work/linux" \
      --benutzer="$user" "$@" >"$work/linux.$name.out" 2>"$work/linux.$name.err" || lrc=$?
    echo "$pw" | VEMO_DB_PASSWORD=$app timeout 600 "$WINE" "$BUILD/tools/vk_headless.exe" \
      --suite-home="$(winpath "$work/win")" --benutzer="$user" "$@" >"$work/win.$name.out" 2>"$work/win.$name.err" || wrc=$?
    [ $lrc = "$want" ] || { rc=1; say "T-SQL, Linux, $name: Rückgabewert $lrc statt $want: $(tail -3 "$work/linux.$name.err")"; }
    [ $wrc = "$want" ] || { rc=1; say "T-SQL, Windows, $name: Rückgabewert $wrc statt $want: $(tail -3 "$work/win.$name.err")"; }
  }
  local t0=$SECONDS
  step 0 umstellung --von=1 --auf=2 --kategorien=0,1,2,3,4,5,6 --umstellung
  counts() { awk -F'\t' '$4 ~ /Datensätze (umgestellt|gelesen)$/ || $3 ~ /^mSend/ {print $3 "\t" $4}' "$1"; }
  local lp wp; lp=$(ls -t "$work/linux/protokoll"/*.log | tail -1); wp=$(ls -t "$work/win/protokoll"/*.log | tail -1)
  if ! diff <(counts "$lp") <(counts "$wp") >&2; then rc=1; say "T-SQL: Linux und Windows zählen verschieden"; fi
  if [ -f "$BUILD/e2e-counts-postgresql.txt" ] && ! diff "$BUILD/e2e-counts-postgresql.txt" <(counts "$lp") >&2; then
    rc=1; say "T-SQL und PostgreSQL zählen verschieden"
  fi
  local after_l after_w; after_l=$(orders vemo_e2e_tds_linux); after_w=$(orders vemo_e2e_tds_win)
  [ "$after_l" = "$after_w" ] || { rc=1; say "T-SQL: die Aufträge liegen verschieden: Linux $after_l, Windows $after_w"; }
  # The check names the service agreement that the client master's collection re-points while its
  # ended standing order stays (the window's default options): 3, on both, as on PostgreSQL.
  step 3 pruefen --pruefen=1
  step 0 rueckgaengig --rueckgaengig=1
  local undone_l undone_w; undone_l=$(orders vemo_e2e_tds_linux); undone_w=$(orders vemo_e2e_tds_win)
  [ "$undone_l" = "$before" ] && [ "$undone_w" = "$before" ] \
    || { rc=1; say "T-SQL: nach dem Rückgängigmachen Linux $undone_l, Windows $undone_w statt $before"; }
  [ $rc = 0 ] && say "Umstellung, Nachprüfung und Rückgängigmachen auf der T-SQL-Maschine: $(counts "$wp" | wc -l) Zählungen wie unter Linux und auf PostgreSQL, Aufträge je Kanzlei $after_w, danach wieder $undone_w ($((SECONDS - t0)) s)"
  for side in win linux; do bash "$ROOT/scripts/tds.sh" drop vemo_e2e_tds_$side; done
  rm -rf "$work"
  return $rc
}

# The Windows pass of scripts/test.sh (and so of CI): build, the tests under Wine, the installer
# and its check. It needs the ready Qt of ../shared/toolchains (or one already in the cache):
# without it, it fails and says so, rather than building Qt for over an hour inside the pass
# (VK_WINDOWS_QT_FROM_SOURCE=1 allows that).
ci() {
  if [ ! -f "$CACHE/qt/.vk-ready" ] && [ ! -f "$QT_ARCHIVE" ] && [ "${VK_WINDOWS_QT_FROM_SOURCE:-0}" != 1 ]; then
    die "FEHLER: das fertige Qt für Windows fehlt: $QT_ARCHIVE (../shared/toolchains neben dem Repository).
  Ohne es baut 'VK_WINDOWS_QT_FROM_SOURCE=1 bash scripts/test.sh' Qt aus Debians Quellpaket (über eine Stunde),
  oder VK_WINDOWS_QT_ARCHIVE nennt das Archiv. Der Windows-Durchgang ist NICHT gelaufen."
  fi
  local t0=$SECONDS rc=0
  build
  say "Windows-Build: $((SECONDS - t0)) s"
  t0=$SECONDS
  run_test || rc=$?
  say "Windows-Tests unter Wine: $((SECONDS - t0)) s"
  t0=$SECONDS
  e2e || rc=$?
  say "Umstellung durch vk_headless.exe neben Linux: $((SECONDS - t0)) s"
  if [ "${VK_TDS:-1}" != 0 ]; then
    t0=$SECONDS
    e2e_tds || rc=$?
    say "Dieselbe auf der T-SQL-Testmaschine: $((SECONDS - t0)) s"
  fi
  t0=$SECONDS
  package || rc=$?
  say "Installationsprogramm und seine Prüfung: $((SECONDS - t0)) s"
  return $rc
}

envout() {
  wine_env
  cat <<ENV
export VK_WINDOWS_CACHE='$CACHE'
export WINEPREFIX='$WINEPREFIX'
export WINEDEBUG='$WINEDEBUG'
export WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
export WINEPATH='$WINEPATH'
ENV
}

case "${1:-}" in
  build) build ;;
  test) shift; run_test "$@" ;;
  exec) shift; run_exec "$@" ;;
  shot) shift; shot "$@" ;;
  package) package ;;
  ci) ci ;;
  e2e) e2e ;;
  e2e-tds) e2e_tds ;;
  qt) mkdir -p "$CACHE"; qt ;;
  sodium) mkdir -p "$CACHE"; sodium ;;
  gtest) mkdir -p "$CACHE"; gtest ;;
  prefix) prefix ;;
  env) envout ;;
  *) echo "Aufruf: $0 build|test|exec|shot|package|ci|e2e|e2e-tds|qt|sodium|gtest|prefix|env" >&2; exit 2 ;;
esac
