#pragma once

#include <QString>

// Reads settings files with the semantics of Windows profile files: sections and keys are
// matched without regard to case, values are taken raw (no inline-comment stripping, so
// backslashes and semicolons survive), surrounding blanks are trimmed, and a missing file,
// section or key gives the empty text. A key given twice (also in a section given twice) gives
// its first value, as the Windows profile functions do.
//
// A file is read and parsed once and kept for the rest of the run; it is read again only when
// its size or modification time changed, so reading many values costs one read of the file.
namespace IniFile {
QString readValue(const QString &filePath, const QString &section, const QString &key);
bool hasKey(const QString &filePath, const QString &section, const QString &key);

// Why the file cannot serve as a settings file: empty when it can be read as text (or does not
// exist, which readValue answers with empty values); otherwise a German sentence that names the
// cause (no right to read it, a folder, not a text file).
QString unreadableReason(const QString &filePath);
} // namespace IniFile
