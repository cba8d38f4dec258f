#pragma once

#include "db/DbSettings.h"
#include "suite/SuiteHome.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// A fresh copy of the seed database on the local cluster, and a temporary suite home whose
// main settings file points at it; the suite home is made current for the components while
// the object lives. The copy is dropped again at the end.
//
// The cluster is the one that scripts/db.sh runs: its socket directory and password file
// come from VEMO_PG_SOCKET and PGPASSFILE, else from the script's defaults.
class TestDatabase {
public:
    explicit TestDatabase(const QString &templateName = {});
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const QString &name() const { return m_name; }
    const SuiteHome &home() const { return m_home; }
    DbSettings settings() const;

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
    SuiteHome m_previous;
};
