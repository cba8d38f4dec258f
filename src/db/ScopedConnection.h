#pragma once

#include "db/DbConnection.h"

#include <QSqlDatabase>

// A connection of the default database for one operation, closed and removed when the object
// goes out of scope. Queries made on db() must be gone by then: declare them after this object.
class ScopedConnection {
public:
    explicit ScopedConnection(const QString &purpose)
        : m_db(DbConnection::openDefault(purpose)), m_name(m_db.connectionName())
    {
    }
    ~ScopedConnection()
    {
        m_db = QSqlDatabase();
        DbConnection::close(m_name);
    }
    ScopedConnection(const ScopedConnection &) = delete;
    ScopedConnection &operator=(const ScopedConnection &) = delete;

    QSqlDatabase &db() { return m_db; }
    bool isPostgres() const { return DbConnection::isPostgres(m_db); }
    QString adapt(const QString &tsql) const { return DbConnection::adapt(m_db, tsql); }

private:
    QSqlDatabase m_db;
    QString m_name;
};
