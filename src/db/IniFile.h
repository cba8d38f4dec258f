#pragma once

#include <QString>

// Reads settings files with the semantics of Windows profile files: sections and keys are
// matched without regard to case, values are taken raw (no inline-comment stripping, so
// backslashes and semicolons survive), surrounding blanks are trimmed, and a missing file,
// section or key gives the empty text.
namespace IniFile {
QString readValue(const QString &filePath, const QString &section, const QString &key);
bool hasKey(const QString &filePath, const QString &section, const QString &key);
} // namespace IniFile
