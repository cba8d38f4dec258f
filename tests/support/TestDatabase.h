#pragma once

#include "db/DbSettings.h"
#include "suite/SuiteHome.h"
#include "suite/SuiteSettings.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>


// A fresh copy of the seed database on the local cluster, and a temporary suite home whose
// main settings file points at it; the suite home and its settings are made the process's while
// the object lives (as at a start of the program on it). The copy is dropped again at the end.
//
// The cluster is the one that scripts/db.sh runs: its socket directory and password file
// come from VEMO_PG_SOCKET and PGPASSFILE, else from the script's defaults.
//
// The program reaches the copy through the Qt driver that VEMO_TEST_DRIVER names: QPSQL (the
// default), or QODBC, which goes through unixODBC and the PostgreSQL ODBC driver (psqlODBC) with
// the PostgreSQL dialect, the production path of the offices up to the server. CTest runs the
// database layer's, the statement matrix's and the changeover's tests once per driver.
//
// VEMO_TEST_DRIVER=TDS takes the T-SQL test engine that scripts/tds.sh runs instead, reached as an
// office PC reaches SQL Server: QODBC, the FreeTDS driver, Dialekt=T-SQL, the program's login with
// the rights of db/sqlserver/grants.sql and its password in VEMO_DB_PASSWORD. The copy is a database
// of the engine's pool with the seed's rows (db/tds/pool.sql); the administrator's statements of a
// test (exec, rows, …) stay PostgreSQL and go to the engine's PostgreSQL side, where the database
// is the schema <name>_dbo: "dbo." in them names it (adminSql).
class TestDatabase {
public:
    explicit TestDatabase(const QString &templateName = {});
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const QString &name() const { return m_name; }
    const SuiteHome &home() const { return m_home; }
    DbSettings settings() const;
    // The program reads its settings once, at start-up: a test that changes a settings file reads
    // them again here, as a new start would.
    void reloadSettings() const;
    void appendToMainIni(const QByteArray &text) const;

    // The driver under test (QPSQL, QODBC or TDS) and settings for it that point elsewhere.
    static QString driver();
    // Through ODBC: psqlODBC (QODBC) or FreeTDS (TDS).
    static bool odbc() { return driver() == QLatin1String("QODBC") || tds(); }
    static bool tds() { return driver() == QLatin1String("TDS"); }
    static DbSettings withSocketDir(DbSettings s, const QString &socketDir);
    static DbSettings withDatabase(DbSettings s, const QString &database);
    // The [Datenbank] section for a database of the local cluster, through the driver under test.
    static QString settingsSection(const QString &database);

    // Statements as the cluster's administrator, for set-up and for looking at the result
    // (PostgreSQL; on the T-SQL engine its PostgreSQL side, through adminSql).
    void exec(const QString &sql) const;
    QVariant scalar(const QString &sql) const;
    QList<QVariantList> rows(const QString &sql) const;
    QList<qint64> ints(const QString &sql) const;
    // A statement as one of the suite's own programs sends it, which the suite database's triggers
    // see (the login's verifier is made by one): on the local cluster as exec; on the T-SQL engine
    // in T-SQL, as its administrator. The text must be both PostgreSQL and T-SQL.
    void execSuite(const QString &sql) const;
    // A script of the suite's own: db/<name> on the local cluster, db/sqlserver/<name> (its batches
    // between the lines "GO") on the T-SQL engine, as the administrator.
    void runScript(const QString &name) const;

    // A further connection as the administrator, for a session of its own (one that holds a lock
    // while the test looks at the database through exec and the like); closed by the caller with
    // QSqlDatabase::removeDatabase(name). Statements on it go through adminSql.
    QSqlDatabase session(const QString &name) const;
    // An administrator's statement for this database: unchanged on the local cluster; on the T-SQL
    // engine's PostgreSQL side "dbo." (outside literals) names this database's schema.
    QString adminSql(const QString &sql) const;
    // The database role of the program's login in this database (for GRANT and REVOKE).
    QString appRole() const;
    // On the T-SQL engine: an ODBC text for this database as the engine's administrator (who may
    // create tables and triggers, as the SQL Server tests need), and the administrator's password.
    QString tsqlAdminText() const;
    static QString tsqlAdminPassword();

    // Ends every connection that the program's login has open to this database.
    void terminateAppConnections() const;
    // The run lock as another program holds it (db/RunLock: an advisory lock on PostgreSQL, an
    // application lock of the session on a T-SQL server), taken and given back on the
    // administrator's session; how many sessions hold it; the end of every session that holds it
    // (a server restart, as its holder sees it).
    void takeRunLock() const;
    void releaseRunLock() const;
    int runLocksHeld() const;
    void endRunLockSessions() const;
    // Whether the server has a session with this id (a server process; @@SPID), and whether it is
    // one of this database.
    bool sessionOpen(qint64 id) const;
    bool sessionInThisDatabase(qint64 id) const;

    // The numbers 1 … n as a row source with the column g, for a FROM clause of the program's own
    // statements: PostgreSQL's generate_series, or in T-SQL ten digits joined with themselves.
    static QString series(qint64 n);
    // A statement's failure because the table it names does not exist, as each server says it.
    static bool missingTable(const QString &description);

    static QString socketDir();
    static QString appUser();
    // The password of the program's login: from the local cluster's password file, or the T-SQL
    // engine's (which the program gets through VEMO_DB_PASSWORD).
    static QString appPassword();

private:
    QSqlDatabase admin() const;
    QSqlDatabase tsqlAdmin() const;
    void takeFromPool();
    void writeSuiteHome();
    void ensureGenerator(const QString &sql) const;

    QString m_name;
    QString m_schema;           // the engine's PostgreSQL schema of the database (TDS)
    int m_slot = -1;             // the lock of the pool database (TDS)
    mutable bool m_generator = false;
    QString m_adminConnection;
    QTemporaryDir m_dir;
    SuiteHome m_home;
    SuiteSettings m_previous;
};
