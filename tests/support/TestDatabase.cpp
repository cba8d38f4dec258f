#include "TestDatabase.h"

#include "db/RunLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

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

// A database of the pool belongs to the process that holds its lock file's lock, which the system
// gives back when the process ends, however it ends. (Not QLockFile: it takes a lock of a live
// process whose name is not the application name written into the file for stale, and every test
// program here calls itself VemoKanzleiumstellung.) The pool is a test of the Linux build only.
int lockSlot(const QString &path)
{
#ifdef _WIN32
    Q_UNUSED(path);
    throw std::runtime_error("Die T-SQL-Testmaschine gibt es nur unter Linux");
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#endif
}

void unlockSlot(int fd)
{
#ifndef _WIN32
    if (fd >= 0)
        ::close(fd);
#else
    Q_UNUSED(fd);
#endif
}

// The T-SQL engine of scripts/tds.sh, from its "env" output: the TDS port, the PostgreSQL side's
// socket and port, the administrator, the password file, the seed database and the pool's locks.
QString tdsEnv(const char *name)
{
    const QString v = qEnvironmentVariable(name);
    if (v.isEmpty())
        throw std::runtime_error(std::string("T-SQL-Testmaschine nicht eingerichtet (eval \"$(bash scripts/tds.sh "
                                             "env)\"): ") + name + " fehlt");
    return v;
}

QString tdsPassword(const QString &which)
{
    QFile f(tdsEnv("VEMO_TDS_PASSFILE"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("Passwortdatei der T-SQL-Testmaschine nicht lesbar");
    const QString prefix = which + QLatin1Char('=');
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    throw std::runtime_error("Passwort fehlt in der Passwortdatei der T-SQL-Testmaschine");
}

// The engine's PostgreSQL side, as its superuser, in its one database; with the schema of a T-SQL
// database first on the search path.
QSqlDatabase openTdsAdmin(const QString &connection, const QString &schema)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setHostName(tdsEnv("VEMO_TDS_SOCKET"));
    db.setPort(tdsEnv("VEMO_TDS_PG_PORT").toInt());
    db.setUserName(tdsEnv("VEMO_TDS_ADMIN"));
    db.setPassword(tdsPassword(QStringLiteral("admin")));
    db.setDatabaseName(QStringLiteral("babelfish_db"));
    if (!db.open())
        throw std::runtime_error(
            ("T-SQL-Testmaschine nicht erreichbar (scripts/tds.sh start und seed?): " + db.lastError().text())
                .toStdString());
    if (!schema.isEmpty()) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SET search_path = \"%1\", public, sys").arg(schema)))
            throw std::runtime_error(q.lastError().text().toStdString());
    }
    return db;
}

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

QString TestDatabase::appPassword()
{
    if (tds())
        return tdsPassword(QStringLiteral("app"));
    ensurePassFile();
    QFile f(qEnvironmentVariable("PGPASSFILE"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (line.contains(QLatin1Char(':') + appUser() + QLatin1Char(':')))
            return line.section(QLatin1Char(':'), 4);
    return {};
}

TestDatabase::TestDatabase(const QString &templateName) : m_previous(SuiteSettings::current())
{
    if (tds()) {
        takeFromPool();
        writeSuiteHome();
        return;
    }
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
    writeSuiteHome();
}

// A database of the engine's pool that no other test holds (a lock file per database, freed when
// its process ends however it ends), made anew when a test before changed more than its rows, and
// filled with the seed's rows.
void TestDatabase::takeFromPool()
{
    const QString pool = tdsEnv("VEMO_TDS_POOL");
    QDir().mkpath(pool);
    for (int n = 1; n <= 64 && m_slot < 0; ++n) {
        m_slot = lockSlot(QStringLiteral("%1/vemo_p%2.lock").arg(pool).arg(n));
        if (m_slot >= 0)
            m_name = QStringLiteral("vemo_p%1").arg(n);
    }
    if (m_slot < 0)
        throw std::runtime_error("Keine freie Datenbank im Vorrat der T-SQL-Testmaschine");
    m_schema = m_name + QStringLiteral("_dbo");
    m_adminConnection = QStringLiteral("vemo_t_%1_%2_admin").arg(QCoreApplication::applicationPid()).arg(++g_counter);
    openTdsAdmin(m_adminConnection, m_schema);
    const QString seed = tdsEnv("VEMO_TDS_SEED");
    exec(QStringLiteral("SELECT vk_pool.tidy('%1', '%2')").arg(m_name, seed));
    const QString same = QStringLiteral("SELECT COALESCE(vk_pool.fingerprint('%1') = vk_pool.fingerprint('%2'), false)")
                             .arg(m_name, seed);
    if (!scalar(same).toBool()) {
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(QStringLiteral("bash"), {QStringLiteral(VK_SOURCE_DIR "/scripts/tds.sh"), QStringLiteral("pooldb"), m_name});
        if (!make.waitForFinished(300000) || make.exitCode() != 0)
            throw std::runtime_error(("Datenbank " + m_name + " des Vorrats nicht angelegt: " + QString::fromUtf8(make.readAll()))
                                         .toStdString());
        if (!scalar(same).toBool())
            throw std::runtime_error(("Datenbank " + m_name + " des Vorrats gleicht der Seed-Datenbank nicht").toStdString());
    }
    terminateAppConnections();
    exec(QStringLiteral("SELECT vk_pool.reset('%1', '%2')").arg(m_name, seed));
    qputenv("VEMO_DB_PASSWORD", tdsPassword(QStringLiteral("app")).toUtf8());
}

void TestDatabase::writeSuiteHome()
{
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
    if (QSqlDatabase::contains(m_adminConnection + QStringLiteral("_tsql"))) {
        QSqlDatabase::database(m_adminConnection + QStringLiteral("_tsql"), false).close();
        QSqlDatabase::removeDatabase(m_adminConnection + QStringLiteral("_tsql"));
    }
    if (tds()) {
        unlockSlot(m_slot); // the next test of the database gives it the seed's rows again
        return;
    }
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
    if (tds())
        // As in an office: the server, the database, the login; its password in VEMO_DB_PASSWORD.
        return QStringLiteral("[Datenbank]\nTreiber=QODBC\nDialekt=T-SQL\n"
                              "Datenbank=DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;DATABASE=%2\nBenutzer=%3\n")
            .arg(tdsEnv("VEMO_TDS_PORT"), database, appUser());
    if (odbc())
        return QStringLiteral("[Datenbank]\nTreiber=QODBC\nDialekt=PostgreSQL\nDatenbank=%1\nBenutzer=%2\n")
            .arg(odbcText(socketDir(), database), appUser());
    return QStringLiteral("[Datenbank]\nTreiber=QPSQL\nServer=%1\nPort=%2\nDatenbank=%3\nBenutzer=%4\n")
        .arg(socketDir(), env("VEMO_PG_PORT", QStringLiteral("5432")), database, appUser());
}

DbSettings TestDatabase::withSocketDir(DbSettings s, const QString &socketDir)
{
    if (tds()) {
        // No server there: a port on which nothing listens.
        s.database.replace(QStringLiteral("PORT=") + tdsEnv("VEMO_TDS_PORT") + QLatin1Char(';'), QStringLiteral("PORT=9;"));
        return s;
    }
    if (s.isOdbc())
        s.database.replace(QStringLiteral("Servername=") + TestDatabase::socketDir() + QLatin1Char(';'),
                           QStringLiteral("Servername=") + socketDir + QLatin1Char(';'));
    else
        s.server = socketDir;
    return s;
}

DbSettings TestDatabase::withDatabase(DbSettings s, const QString &database)
{
    if (tds()) {
        const QString key = QStringLiteral("DATABASE=");
        const int at = s.database.indexOf(key, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            const int end = s.database.indexOf(QLatin1Char(';'), at);
            s.database.replace(at, (end < 0 ? s.database.size() : end) - at, key + database);
        }
        return s;
    }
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
    if (!db.isOpen()) {
        if (!db.open())
            throw std::runtime_error(("Admin-Verbindung verloren: " + db.lastError().text()).toStdString());
        if (tds()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SET search_path = \"%1\", public, sys").arg(m_schema));
        }
    }
    return db;
}

QSqlDatabase TestDatabase::session(const QString &name) const
{
    if (tds())
        return openTdsAdmin(m_adminConnection + QLatin1Char('_') + name, m_schema);
    return openAdmin(m_name + QLatin1Char('_') + name, m_name);
}

QString TestDatabase::adminSql(const QString &sql) const
{
    if (!tds())
        return sql;
    // "dbo." as a name of its own, outside literals and quoted names.
    QString out;
    out.reserve(sql.size() + 16);
    const auto ident = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? sql.size() : end + 1;
            out += sql.mid(i, stop - i);
            i = stop;
            continue;
        }
        // The engine's PostgreSQL side has no cast from now()'s type to datetimeoffset; the
        // engine's clock is in UTC (scripts/tds.sh), where the local time is the same instant.
        if ((i == 0 || !ident(sql.at(i - 1))) && sql.mid(i, 5).compare(QLatin1String("now()"), Qt::CaseInsensitive) == 0) {
            out += QStringLiteral("localtimestamp");
            i += 5;
            continue;
        }
        // A test's own tables in public (on the local cluster, out of the program's way) are the
        // database's here, where the program's statements find them.
        bool named = false;
        if (i == 0 || !ident(sql.at(i - 1)))
            for (const QLatin1String schema : {QLatin1String("dbo."), QLatin1String("public.")})
                if (sql.mid(i, schema.size()).compare(schema, Qt::CaseInsensitive) == 0) {
                    out += QLatin1Char('"') + m_schema + QStringLiteral("\".");
                    i += schema.size();
                    named = true;
                    break;
                }
        if (!named)
            out += sql.at(i++);
    }
    // The engine's identity columns take no value from an INSERT unless it overrides them (T-SQL's
    // IDENTITY_INSERT; the local cluster's columns take one anyway).
    static const QRegularExpression insert(
        QStringLiteral("(INSERT\\s+INTO\\s+[\\w.\"]+\\s*\\([^)]*\\))\\s*(VALUES|SELECT)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(insert, QStringLiteral("\\1 OVERRIDING SYSTEM VALUE \\2"));
    return out;
}

QString TestDatabase::appRole() const
{
    // The engine keeps a database's users as roles named after the database.
    return tds() ? m_name + QLatin1Char('_') + appUser() : appUser();
}

QSqlDatabase TestDatabase::tsqlAdmin() const
{
    const QString name = m_adminConnection + QStringLiteral("_tsql");
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;DATABASE=%2;UID=%3;PWD={%4};"
                                          "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=require;")
                               .arg(tdsEnv("VEMO_TDS_PORT"), m_name, tdsEnv("VEMO_TDS_ADMIN"),
                                    tdsPassword(QStringLiteral("admin"))));
    }
    if (!db.isOpen() && !db.open())
        throw std::runtime_error(("T-SQL-Verbindung als Administrator: " + db.lastError().text()).toStdString());
    return db;
}

void TestDatabase::execSuite(const QString &sql) const
{
    if (!tds()) {
        exec(sql);
        return;
    }
    QSqlDatabase db = tsqlAdmin();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    run(db, sql, &q);
}

// The generator of larger offices (db/generate.sql, written for the local cluster's dbo) in a pool
// database of the T-SQL engine, made when a test first asks for it; the pool drops it again.
void TestDatabase::ensureGenerator(const QString &sql) const
{
    if (!tds() || m_generator || !sql.contains(QLatin1String("vk_generate("), Qt::CaseInsensitive))
        return;
    QFile f(QStringLiteral(VK_SOURCE_DIR "/db/generate.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("db/generate.sql nicht lesbar");
    QString text = QString::fromUtf8(f.readAll());
    const QString schema = QLatin1Char('"') + m_schema + QLatin1Char('"');
    text.replace(QStringLiteral("search_path = dbo, public"), QStringLiteral("search_path = ") + schema + QStringLiteral(", public"));
    text.replace(QStringLiteral("'dbo'::regnamespace"), QStringLiteral("'") + m_schema + QStringLiteral("'::regnamespace"));
    text.replace(QRegularExpression(QStringLiteral("\\bdbo\\.")), schema + QLatin1Char('.'));
    QSqlDatabase db = admin();
    QSqlQuery q(db);
    run(db, text, &q);
    m_generator = true;
}

void TestDatabase::runScript(const QString &name) const
{
    QFile f(QStringLiteral(VK_SOURCE_DIR) + (tds() ? QStringLiteral("/db/sqlserver/") : QStringLiteral("/db/")) + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Skript nicht lesbar: " + f.fileName()).toStdString());
    const QString text = QString::fromUtf8(f.readAll());
    if (!tds()) {
        exec(text);
        return;
    }
    static const QRegularExpression go(QStringLiteral("^\\s*GO\\s*$"), QRegularExpression::MultilineOption);
    for (const QString &batch : text.split(go))
        if (!batch.trimmed().isEmpty())
            execSuite(batch);
}

void TestDatabase::exec(const QString &sql) const
{
    ensureGenerator(sql);
    QSqlDatabase db = admin();
    QSqlQuery q(db);
    run(db, adminSql(sql), &q);
}

QList<QVariantList> TestDatabase::rows(const QString &sql) const
{
    ensureGenerator(sql);
    QSqlDatabase db = admin();
    QSqlQuery q(db);
    run(db, adminSql(sql), &q);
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
    if (tds()) {
        // The engine tells a session's database only in T-SQL; its sessions are server processes.
        QList<qint64> ids;
        {
            QSqlDatabase db = tsqlAdmin();
            QSqlQuery q(db);
            q.setForwardOnly(true);
            run(db,
                QStringLiteral("SELECT session_id FROM sys.dm_exec_sessions WHERE database_id = DB_ID('%1') "
                               "AND login_name = '%2'")
                    .arg(m_name, appUser()),
                &q);
            while (q.next())
                ids << q.value(0).toLongLong();
        }
        for (const qint64 id : std::as_const(ids))
            exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(id));
        return;
    }
    exec(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' AND usename = '%2'")
            .arg(m_name, appUser()));
}

bool TestDatabase::sessionOpen(qint64 id) const
{
    // The engine's sessions are server processes of its PostgreSQL side.
    return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(id)).toInt() > 0;
}

bool TestDatabase::sessionInThisDatabase(qint64 id) const
{
    if (tds()) {
        QSqlDatabase db = tsqlAdmin();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        run(db,
            QStringLiteral("SELECT COUNT(*) FROM sys.dm_exec_sessions WHERE session_id = %1 AND database_id = DB_ID('%2')")
                .arg(id)
                .arg(m_name),
            &q);
        return q.next() && q.value(0).toInt() > 0;
    }
    return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND datname = '%2'").arg(id).arg(m_name))
               .toInt()
           > 0;
}

QString TestDatabase::series(qint64 n)
{
    if (!tds())
        return QStringLiteral("generate_series(1, %1) g").arg(n);
    int places = 1;
    for (qint64 p = 10; p < n; p *= 10)
        ++places;
    // The highest place first: the engine joins the first table outermost, so the rows come in
    // ascending order even without an ORDER BY (a statement that fails at a row in the middle
    // sends the rows before it first).
    QStringList digits, terms;
    qint64 weight = 1;
    for (int i = 0; i < places; ++i, weight *= 10) {
        digits.prepend(QStringLiteral("(VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)) AS d%1(d)").arg(i));
        terms.prepend(QStringLiteral("%1 * d%2.d").arg(weight).arg(i));
    }
    return QStringLiteral("(SELECT z.g FROM (SELECT %1 + 1 AS g FROM %2) AS z WHERE z.g <= %3) AS s")
        .arg(terms.join(QStringLiteral(" + ")), digits.join(QStringLiteral(" CROSS JOIN ")))
        .arg(n);
}

bool TestDatabase::missingTable(const QString &description)
{
    // PostgreSQL's SQLSTATE; SQL Server's "Invalid object name" (208); the T-SQL engine's
    // PostgreSQL text under its general number.
    return description.contains(QLatin1String("42P01")) || description.contains(QLatin1String("Invalid object name"))
           || (description.contains(QLatin1String("relation")) && description.contains(QLatin1String("does not exist")));
}

QString TestDatabase::tsqlAdminText() const
{
    return QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;DATABASE=%2;UID=%3")
        .arg(tdsEnv("VEMO_TDS_PORT"), m_name, tdsEnv("VEMO_TDS_ADMIN"));
}

QString TestDatabase::tsqlAdminPassword() { return tdsPassword(QStringLiteral("admin")); }

// The engine keeps an application lock as an advisory lock of its PostgreSQL side, with objsubid 2
// (every T-SQL session holds a shared advisory lock of its own besides, objsubid 3).
namespace {
const char *kPgRunLocks = "FROM pg_locks WHERE locktype = 'advisory' AND database = (SELECT oid FROM pg_database WHERE "
                          "datname = current_database()) AND granted";
const char *kTdsRunLocks = "FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 2 AND granted";
} // namespace

void TestDatabase::takeRunLock() const
{
    if (!tds()) {
        exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(RunLock::PostgresKey));
        return;
    }
    execSuite(QStringLiteral("DECLARE @r int; EXEC @r = sp_getapplock @Resource = N'%1', @LockMode = N'Exclusive', "
                             "@LockOwner = N'Session', @LockTimeout = 10000; IF @r < 0 RAISERROR('Sperre nicht erhalten', 16, 1);")
                  .arg(QLatin1String(RunLock::Resource)));
}

void TestDatabase::releaseRunLock() const
{
    if (!tds())
        exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(RunLock::PostgresKey));
    else
        execSuite(QStringLiteral("EXEC sp_releaseapplock @Resource = N'%1', @LockOwner = N'Session'")
                      .arg(QLatin1String(RunLock::Resource)));
}

int TestDatabase::runLocksHeld() const
{
    return scalar(QStringLiteral("SELECT count(*) ") + QLatin1String(tds() ? kTdsRunLocks : kPgRunLocks)).toInt();
}

void TestDatabase::endRunLockSessions() const
{
    exec(QStringLiteral("SELECT pg_terminate_backend(pid) ") + QLatin1String(tds() ? kTdsRunLocks : kPgRunLocks)
         + QStringLiteral(" AND pid <> pg_backend_pid()"));
}
