// libFuzzer target: the suite's main settings file with fuzzed contents. Reading may refuse the
// file with a VbError; it must never crash, hang or trip a sanitizer.
#include "db/DbSettings.h"
#include "db/IniFile.h"
#include "errors/VbError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>

namespace {
QString iniPath()
{
    static const QString path = QDir::tempPath() + QStringLiteral("/vk_fuzz_settings_")
                                + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".ini");
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile f(iniPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    try {
        const DbSettings s = DbSettings::fromIniFile(iniPath());
        // A password never comes out of the file.
        if (s.options.contains(QStringLiteral("password="), Qt::CaseInsensitive))
            __builtin_trap();
    } catch (const VbError &) {
    }
    // Section and key names that are empty or look like syntax.
    for (const char *section : {"datenbank", "", "["})
        (void)IniFile::readValue(iniPath(), QString::fromLatin1(section), QStringLiteral("server"));
    (void)IniFile::readValue(iniPath(), QStringLiteral("Datenbank"), QStringLiteral("="));
    return 0;
}
