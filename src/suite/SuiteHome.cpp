#include "suite/SuiteHome.h"

#include "db/DbSettings.h"

#include <QDir>

namespace {
SuiteHome makeDefault()
{
    SuiteHome home;
    DbSettings::setCurrentFile(home.mainIniFile());
    return home;
}
SuiteHome &currentHome()
{
    static SuiteHome home = makeDefault();
    return home;
}
} // namespace

SuiteHome::SuiteHome(QString root)
{
    if (root.isEmpty()) {
        root = qEnvironmentVariable("VEMO_SUITE_HOME");
        if (root.isEmpty())
            root = defaultRoot();
    }
    m_root = QDir::cleanPath(QDir(root).absolutePath());
}

SuiteHome SuiteHome::fromArguments(const QStringList &arguments)
{
    QString root;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a.startsWith(QLatin1String("--suite-home=")))
            root = a.mid(13);
        else if (a == QLatin1String("--suite-home") && i + 1 < arguments.size())
            root = arguments.at(++i);
    }
    SuiteHome home(root);
    setCurrent(home);
    return home;
}

const SuiteHome &SuiteHome::current() { return currentHome(); }
void SuiteHome::setCurrent(const SuiteHome &home)
{
    currentHome() = home;
    // The database layer reads its settings from the suite home's main settings file.
    DbSettings::setCurrentFile(home.mainIniFile());
}

QString SuiteHome::mainIniFile() const { return m_root + QStringLiteral("/VemoSuite.ini"); }
QString SuiteHome::dataDir() const { return m_root + QStringLiteral("/daten"); }
QString SuiteHome::protocolDir() const { return m_root + QStringLiteral("/protokoll"); }
