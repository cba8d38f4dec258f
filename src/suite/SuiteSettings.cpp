// SuiteSettings: the suite's settings files, read once at start-up into typed values.
#include "suite/SuiteSettings.h"

#include "db/IniFile.h"
#include "suite/BSToolsClass.h"
#include "suite/ROTEntrypoint.h"
#include "suite/SystemParameters.h"

#include <QMutex>
#include <optional>

SuiteSettings SuiteSettings::read(const SuiteHome &home)
{
    SuiteSettings s;
    s.home = home;
    const QString main = home.mainIniFile();
    s.database = LoadedDbSettings::fromIniFile(main);
    // The window's switches are read as the suite's tools read them (one pair of quotes dropped).
    BSToolsClass tools;
    s.withoutJournal =
        numericValue(tools.ReadIniValue(main, QStringLiteral("Kanzleiumstellung"), QStringLiteral("OhneJournal"))) == 1;
    s.ignoreSchedulerStatusOnProgStart =
        tools.ReadIniValue(main, QStringLiteral("Sonderfunktion"), QStringLiteral("IgnoreSchedulerStatusOnProgStart"))
        == QLatin1String("1");
    s.ngPath = tools.ReadIniValue(home.dataDir() + QStringLiteral("/daten.ini"), QStringLiteral("RELATIV"),
                                  QStringLiteral("NGPath"));
    s.protocolGroupMayRead =
        IniFile::readValue(main, QStringLiteral("Protokoll"), QStringLiteral("GruppeDarfLesen")) == QLatin1String("1");
    const qint32 maxAge =
        numericValue(IniFile::readValue(main, QStringLiteral("Sonderfunktion"), QStringLiteral("SchedulerMaxAlterSekunden")));
    s.schedulerMaxAgeSeconds = maxAge < 1 ? ROTEntrypoint::DefaultMaxAgeSeconds : maxAge;
    return s;
}

namespace {
QMutex g_mutex;
std::optional<SuiteSettings> &installed()
{
    static std::optional<SuiteSettings> s;
    return s;
}
} // namespace

SuiteSettings SuiteSettings::fromArguments(const QStringList &arguments)
{
    const SuiteSettings s = read(SuiteHome::fromArguments(arguments));
    install(s);
    return s;
}

SuiteSettings SuiteSettings::current()
{
    const QMutexLocker lock(&g_mutex);
    if (!installed()) {
        installed() = read(SuiteHome());
        DbSettings::setCurrent(installed()->database);
    }
    return *installed();
}

void SuiteSettings::install(const SuiteSettings &settings)
{
    const QMutexLocker lock(&g_mutex);
    installed() = settings;
    DbSettings::setCurrent(settings.database);
}
