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

    // The driver under test (QPSQL or QODBC) and settings for it that point elsewhere.
    static QString driver();
    static bool odbc() { return driver() == QLatin1String("QODBC"); }
    static DbSettings withSocketDir(DbSettings s, const QString &socketDir);
    static DbSettings withDatabase(DbSettings s, const QString &database);
    // The [Datenbank] section for a database of the local cluster, through the driver under test.
    static QString settingsSection(const QString &database);

    // Statements as the cluster's administrator, for set-up and for looking at the result.
    void exec(const QString &sql) const;
    QVariant scalar(const QString &sql) const;
    QList<QVariantList> rows(const QString &sql) const;
    QList<qint64> ints(const QString &sql) const;

    // A further connection as the administrator, for a session of its own (one that holds a lock
    // while the test looks at the database through exec and the like); closed by the caller with
    // QSqlDatabase::removeDatabase(name).
    QSqlDatabase session(const QString &name) const;

    // Ends every connection that the program's login has open to this database.
    void terminateAppConnections() const;

    static QString socketDir();
    static QString appUser();

private:
    QSqlDatabase admin() const;

    QString m_name;
    QString m_adminConnection;
    QTemporaryDir m_dir;
    SuiteHome m_home;
    SuiteSettings m_previous;
};
