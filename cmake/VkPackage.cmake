# Installation and the Debian package (cpack --preset app, see docs/packaging.md).
#
# The program is installed as Debian lays a desktop program out: the executables in bin, the
# desktop entry and the icon where menus and icon themes look for them, the database scripts as
# read-only data of the program, the documentation under the package's doc folder.
include(GNUInstallDirs)

# Debian package names are lower case; its documentation belongs in /usr/share/doc/<package>.
set(VK_PACKAGE_NAME vemokanzleiumstellung)
set(VK_DATADIR ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})
set(VK_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VK_PACKAGE_NAME})

# vk_headless needs nothing beyond the program's own libraries: it serves scripts on the same
# machine. vk_pwhash makes the hashes of the employee logins.
install(TARGETS VemoKanzleiumstellung vk_pwhash vk_headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/dist/VemoKanzleiumstellung.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The icon exists at 64 × 64 only; the theme scales it where another size is asked for.
install(FILES ${PROJECT_SOURCE_DIR}/src/app/resources/VemoKanzleiumstellung.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)

# Picked up at install time, so a new script in db/ needs no edit here.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/db/ DESTINATION ${VK_DATADIR}/db
        FILES_MATCHING PATTERN "*.sql" PATTERN "README.md")
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${VK_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${VK_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")

# --- Debian package ---------------------------------------------------------------------------
set(VK_PACKAGE_MAINTAINER "Vemo-Consulting <support@vemo.example>"
    CACHE STRING "Maintainer field of the Debian package (Name <E-Mail>)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VK_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Vemo-Consulting")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kanzleiumstellung für die Vemo-Kanzleisuite")
# Debian shows the description as written: lines of less than 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Verschiebt Mandanten und die Daten, die an ihnen hängen, in der Datenbank"
  "der Kanzleisuite von einer Kanzlei auf eine andere: Vorschau je Kategorie,"
  "bestätigte Umstellung, Protokoll jeder Anweisung mit ihrer Zeilenzahl und"
  "Abgleich des Verschobenen mit dem Online-Portal."
  "Enthält das Programm, das Werkzeug vk_pwhash für die Passwort-Hashes der"
  "Mitarbeiter-Anmeldungen, den Treiber vk_headless für Skripte, die"
  "Datenbankskripte und die Dokumentation.")
set(CPACK_PACKAGE_CONTACT "${VK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build type keeps debug information; the package carries stripped binaries.
set(CPACK_STRIP_FILES ON)

# dpkg-shlibdeps finds the libraries the executables link (Qt Core, Gui, Widgets, Sql, libsodium,
# the C++ runtime). It cannot see what Qt loads at run time: the SQL drivers for PostgreSQL and
# for ODBC are plugins, the ODBC driver manager's tools and configuration come with unixodbc, and
# Qt's German texts (file and print dialogs, standard buttons) with qt6-translations-l10n.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-psql, libqt6sql6-odbc, unixodbc, qt6-translations-l10n")
# SQL Server from Linux: FreeTDS's ODBC driver, unless Microsoft's driver is installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc")

include(CPack)
