// BSToolsClass: the tools object (the suite home's directories and settings files).
#include "suite/BSToolsClass.h"

#include "db/IniFile.h"
#include "errors/VbError.h"
#include "suite/SuiteHome.h"

#include <QDir>

std::unique_ptr<IBSTools> IBSTools::createDefault() { return std::make_unique<BSToolsClass>(); }

// Paths in the form of the platform: with "\" on Windows, as the suite's own tools give them (the
// search path and the messages show them so).
QString BSToolsClass::GetPath(qint32 nr, bool)
{
    const SuiteHome &home = SuiteHome::current();
    switch (nr) {
    case PathProtocol: return QDir::toNativeSeparators(home.protocolDir());
    case PathData: return QDir::toNativeSeparators(home.dataDir());
    default:
        throw VbError(5,
                      QStringLiteral("Das Verzeichnis Nummer %1 ist in der Suite nicht festgelegt "
                                     "(bekannt sind 6 = Protokollverzeichnis und 71 = Datenverzeichnis).")
                          .arg(nr),
                      QStringLiteral("srvBS.BSToolsClass.GetPath"));
    }
}

QString BSToolsClass::GetIniFileName() { return QDir::toNativeSeparators(SuiteHome::current().mainIniFile()); }

QString BSToolsClass::ReadIniValue(const QString &file, const QString &section, const QString &key)
{
    QString v = IniFile::readValue(file, section, key);
    // Windows drops one pair of enclosing quotes; what stands inside them is kept as it is,
    // so a value can carry leading or trailing blanks on purpose.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}
