#include "TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {
QString env(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

QString clusterDir()
{
    return QStringLiteral("/tmp/vemo-pg-")
           + QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? "root" : qgetenv("USER"));
}

void ensurePassFile()
{
    if (qEnvironmentVariableIsEmpty("PGPASSFILE"))
        qputenv("PGPASSFILE", (clusterDir() + QStringLiteral("/pgpass")).toLocal8Bit());
}

QString odbcText(const QString &socket, const QString &database);

// The administrator's connections go through QPSQL where there is one; the Windows program has
// ODBC only (psqlODBC, which takes the password from the same password file through libpq).
QSqlDatabase openAdmin(const QString &connection, const QString &database)
{
    ensurePassFile();
    const QString admin = env("VEMO_PG_ADMIN", QStringLiteral("vemo_admin"));
    QSqlDatabase db;
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(TestDatabase::socketDir());
        db.setPort(env("VEMO_PG_PORT", QStringLiteral("5432")).toInt());
        db.setUserName(admin);
        db.setDatabaseName(database);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connection);
        db.setDatabaseName(odbcText(TestDatabase::socketDir(), database) + QStringLiteral(";UID=") + admin);
    }
    if (!db.open())
        throw std::runtime_error(
            ("Lokale Testdatenbank nicht erreichbar (scripts/db.sh start und seed?): " + db.lastError().text())
                .toStdString());
    return db;
}

void run(QSqlDatabase db, const QString &sql, QSqlQuery *q)
{
    if (!q->exec(sql))
        throw std::runtime_error(
            ("SQL-Fehler in der Testvorbereitung: " + q->lastError().text() + " -- " + sql).toStdString());
}

int g_counter = 0;
} // namespace

QString TestDatabase::socketDir() { return env("VEMO_PG_SOCKET", clusterDir() + QStringLiteral("/run")); }
QString TestDatabase::appUser() { return env("VEMO_PG_APP", QStringLiteral("vemo_app")); }

TestDatabase::TestDatabase(const QString &templateName) : m_previous(SuiteSettings::current())
{
    const QString tmpl =
        templateName.isEmpty() ? env("VEMO_PG_TEMPLATE", QStringLiteral("vemo_template")) : templateName;
    m_name = QStringLiteral("vemo_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_counter);
    const QString setup = m_name + QStringLiteral("_setup");
    {
        QSqlDatabase db = openAdmin(setup, QStringLiteral("postgres"));
        QSqlQuery q(db);
        run(db, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name), &q);
        run(db, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_name, tmpl), &q);
    }
    QSqlDatabase::removeDatabase(setup);
    m_adminConnection = m_name + QStringLiteral("_admin");
    openAdmin(m_adminConnection, m_name);

    m_home = SuiteHome(m_dir.path());
    QDir().mkpath(m_home.dataDir());
    QDir().mkpath(m_home.protocolDir());
    QFile ini(m_home.mainIniFile());
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Text))
        throw std::runtime_error("Suite-Verzeichnis für den Test nicht beschreibbar");
    ini.write(settingsSection(m_name).toUtf8());
    ini.close();
    QFile daten(m_home.dataDir() + QStringLiteral("/daten.ini"));
    daten.open(QIODevice::WriteOnly);
    daten.close();
    reloadSettings();
}

TestDatabase::~TestDatabase()
{
    SuiteSettings::install(m_previous);
    QSqlDatabase::database(m_adminConnection, false).close();
    QSqlDatabase::removeDatabase(m_adminConnection);
    const QString drop = m_name + QStringLiteral("_drop");
    try {
        QSqlDatabase db = openAdmin(drop, QStringLiteral("postgres"));
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    } catch (...) {
        // The cluster is gone (a test stopped it); nothing left to drop.
    }
    QSqlDatabase::removeDatabase(drop);
}

QString TestDatabase::driver()
{
    const QString d = qEnvironmentVariable("VEMO_TEST_DRIVER").toUpper();
    if (!d.isEmpty())
        return d;
    return QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")) ? QStringLiteral("QPSQL") : QStringLiteral("QODBC");
}

namespace {
QString odbcText(const QString &socket, const QString &database)
{
    // psqlODBC takes the socket directory as its server name.
    return QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=%1;Port=%2;Database=%3")
        .arg(socket, env("VEMO_PG_PORT", QStringLiteral("5432")), database);
}
} // namespace

QString TestDatabase::settingsSection(const QString &database)
{
    if (odbc())
        return QStringLiteral("[Datenbank]\nTreiber=QODBC\nDialekt=PostgreSQL\nDatenbank=%1\nBenutzer=%2\n")
            .arg(odbcText(socketDir(), database), appUser());
    return QStringLiteral("[Datenbank]\nTreiber=QPSQL\nServer=%1\nPort=%2\nDatenbank=%3\nBenutzer=%4\n")
        .arg(socketDir(), env("VEMO_PG_PORT", QStringLiteral("5432")), database, appUser());
}

DbSettings TestDatabase::withSocketDir(DbSettings s, const QString &socketDir)
{
    if (s.isOdbc())
        s.database.replace(QStringLiteral("Servername=") + TestDatabase::socketDir() + QLatin1Char(';'),
                           QStringLiteral("Servername=") + socketDir + QLatin1Char(';'));
    else
        s.server = socketDir;
    return s;
}

DbSettings TestDatabase::withDatabase(DbSettings s, const QString &database)
{
    if (s.isOdbc())
        s.database =
            odbcText(s.database.section(QStringLiteral("Servername="), 1).section(QLatin1Char(';'), 0, 0), database);
    else
        s.database = database;
    return s;
}

DbSettings TestDatabase::settings() const { return DbSettings::fromIniFile(m_home.mainIniFile()); }

void TestDatabase::reloadSettings() const { SuiteSettings::install(SuiteSettings::read(m_home)); }

void TestDatabase::appendToMainIni(const QByteArray &text) const
{
    QFile ini(m_home.mainIniFile());
    if (!ini.open(QIODevice::Append))
        throw std::runtime_error("Einstellungsdatei des Tests nicht beschreibbar");
    ini.write("\n" + text + "\n");
    ini.close();
    reloadSettings();
}

QSqlDatabase TestDatabase::admin() const
{
    QSqlDatabase db = QSqlDatabase::database(m_adminConnection, false);
    if (!db.isOpen() && !db.open())
        throw std::runtime_error(("Admin-Verbindung verloren: " + db.lastError().text()).toStdString());
    return db;
}

QSqlDatabase TestDatabase::session(const QString &name) const { return openAdmin(m_name + QLatin1Char('_') + name, m_name); }

void TestDatabase::exec(const QString &sql) const
{
    QSqlDatabase db = admin();
    QSqlQuery q(db);
    run(db, sql, &q);
}

QList<QVariantList> TestDatabase::rows(const QString &sql) const
{
    QSqlDatabase db = admin();
    QSqlQuery q(db);
    run(db, sql, &q);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList row;
        for (int c = 0; c < q.record().count(); ++c)
            row.append(q.value(c));
        out.append(row);
    }
    return out;
}

QVariant TestDatabase::scalar(const QString &sql) const
{
    const auto r = rows(sql);
    return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

QList<qint64> TestDatabase::ints(const QString &sql) const
{
    QList<qint64> out;
    for (const auto &r : rows(sql))
        out.append(r.value(0).toLongLong());
    return out;
}

void TestDatabase::terminateAppConnections() const
{
    exec(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' AND usename = '%2'")
            .arg(m_name, appUser()));
}
