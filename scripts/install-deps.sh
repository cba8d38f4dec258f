#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the program needs (with the
# T-SQL test engine's run-time libraries and FreeTDS's tsql, scripts/tds.sh).
# Idempotent: when everything is present it prints nothing and touches nothing.
#   scripts/install-deps.sh           build, tests, demo, benchmarks
#   scripts/install-deps.sh package   also what making and checking the Debian package needs
#   scripts/install-deps.sh windows   also what the Windows cross build and its tests under Wine need
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-psql libqt6sql6-odbc libgl-dev
  qt6-translations-l10n
  unixodbc unixodbc-dev tdsodbc odbc-postgresql
  freetds-bin libossp-uuid16 libicu72 libxml2 libssl3 openssl
  postgresql-15 postgresql-client-15 libpq-dev
  libsodium-dev libsimpleini-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth x11-utils imagemagick fonts-dejavu-core xdotool
  clang libclang-rt-14-dev ninja-build ccache
)
# cpack's dependency search runs dpkg-shlibdeps and file; scripts/package.sh validates the desktop entry.
if [ "${1:-}" = package ]; then
  PACKAGES+=(dpkg-dev file desktop-file-utils)
fi
# The Windows build (scripts/windows.sh): mingw-w64 with POSIX threads (Qt needs std::thread),
# Wine for its tests, dpkg-dev to unpack Debian's source packages (libsodium, and Qt when the
# ready build is missing) and the autotools that libsodium's source needs, xz for the ready Qt's
# archive, NSIS for the installer (scripts/windows.sh package).
if [ "${1:-}" = windows ]; then
  PACKAGES+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 dpkg-dev xz-utils autoconf automake libtool nsis)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installiere Pakete: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# The server package must not start Debian's default cluster: we run our own private one.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
