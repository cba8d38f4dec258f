#pragma once

#include <QString>

// Qt's own texts in German: the file and print dialogs, the standard buttons and the context
// menus of the entry fields. Qt's catalogue qtbase_de.qm is looked for where Qt keeps its
// translations (Debian: /usr/share/qt6/translations, package qt6-translations-l10n) and beside
// the program (translations/, as the Windows installer lays it out). Answers the file loaded,
// empty when none was found (Qt's texts then stay English; nothing else changes).
QString installQtGermanTexts();
