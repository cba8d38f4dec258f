#include "suite/SuiteHome.h"

#include "suite/SuiteSettings.h"

#include <QDir>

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
    return SuiteHome(root);
}

SuiteHome SuiteHome::current() { return SuiteSettings::current().home; }

QString SuiteHome::mainIniFile() const { return m_root + QStringLiteral("/VemoSuite.ini"); }
QString SuiteHome::dataDir() const { return m_root + QStringLiteral("/daten"); }
QString SuiteHome::protocolDir() const { return m_root + QStringLiteral("/protokoll"); }
