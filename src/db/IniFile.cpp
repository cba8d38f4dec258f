#include "db/IniFile.h"

// The files are read as bytes and handed on as UTF-8; no wide-character conversion is needed.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION // Debian ships the template bodies behind this switch
#include <SimpleIni.h>

namespace {
bool load(CSimpleIniA &ini, const QString &filePath)
{
    ini.SetUnicode(true); // skip a UTF-8 byte order mark
    ini.SetMultiKey(false);
    return ini.LoadFile(filePath.toLocal8Bit().constData()) >= 0;
}
} // namespace

namespace IniFile {

QString readValue(const QString &filePath, const QString &section, const QString &key)
{
    CSimpleIniA ini; // case-insensitive sections and keys, raw values
    if (filePath.isEmpty() || !load(ini, filePath))
        return {};
    const char *v = ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return v ? QString::fromUtf8(v).trimmed() : QString();
}

bool hasKey(const QString &filePath, const QString &section, const QString &key)
{
    CSimpleIniA ini;
    if (filePath.isEmpty() || !load(ini, filePath))
        return false;
    return ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr) != nullptr;
}

} // namespace IniFile
