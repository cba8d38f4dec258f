#pragma once

#include "db/DbSettings.h"
#include "suite/SuiteSettings.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTextStream>

// Shared pieces of the benchmark programs: the connection to the local cluster, a throw-away
// suite home, and the process's own memory figures.
namespace BenchSupport {

inline QString env(const char *name, const QString &fallback = {})
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

// The local cluster as scripts/db.sh env describes it; the password comes from PGPASSFILE.
inline DbSettings localSettings(const QString &database, bool admin = false)
{
    DbSettings s;
    s.driver = QStringLiteral("QPSQL");
    s.dialect = DbSettings::Dialect::PostgreSql;
    s.server = env("VEMO_PG_SOCKET");
    s.port = env("VEMO_PG_PORT", QStringLiteral("5432")).toInt();
    s.database = database;
    s.user =
        admin ? env("VEMO_PG_ADMIN", QStringLiteral("vemo_admin")) : env("VEMO_PG_APP", QStringLiteral("vemo_app"));
    s.sourceFile = QStringLiteral("(bench)");
    return s;
}

// Writes a suite home whose main settings file names the database, and makes it current.
inline void makeSuiteHome(const QTemporaryDir &dir, const QString &database)
{
    SuiteHome home(dir.path());
    QDir().mkpath(home.dataDir());
    QDir().mkpath(home.protocolDir());
    QFile ini(home.mainIniFile());
    ini.open(QIODevice::WriteOnly | QIODevice::Text);
    const DbSettings s = localSettings(database);
    ini.write(QStringLiteral("[Datenbank]\nTreiber=QPSQL\nServer=%1\nPort=%2\nDatenbank=%3\nBenutzer=%4\n")
                  .arg(s.server, QString::number(s.port), s.database, s.user)
                  .toUtf8());
    ini.close();
    QFile daten(home.dataDir() + QStringLiteral("/daten.ini"));
    daten.open(QIODevice::WriteOnly);
    daten.close();
    SuiteSettings::install(SuiteSettings::read(home));
}

// A field of /proc/self/status in kB (VmHWM: peak resident set, VmRSS: current).
inline qint64 procStatusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QString key = QLatin1String(field) + QLatin1Char(':');
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString l = QString::fromLatin1(line);
        if (l.startsWith(key))
            return l.mid(key.size()).trimmed().split(QLatin1Char(' ')).first().toLongLong();
    }
    return -1;
}

// Resets the peak resident set to the current one (Linux >= 4.0), so a phase's peak can be read
// on its own.
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace BenchSupport
