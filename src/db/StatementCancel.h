#pragma once

#include <QMutex>

class QSqlDatabase;
class QSqlQuery;

// Stops a statement that a connection of another thread is running, by asking the server:
// libpq's cancel request on PostgreSQL through QPSQL (PQcancel, made for this; looked up in the
// client library at run time, so no client headers are needed), SQLCancel on the statement
// handle through ODBC (the ODBC driver manager that the database layer links: unixODBC, or
// odbc32 on Windows, where there is no libpq). Where neither applies, cancel() answers false
// and the statement runs to its end.
//
// The connection's thread attaches what cancelling needs and detaches it before the
// connection or statement goes; cancel() may then be called from any thread.
class StatementCancel {
public:
    StatementCancel() = default;
    ~StatementCancel();
    StatementCancel(const StatementCancel &) = delete;
    StatementCancel &operator=(const StatementCancel &) = delete;

    // PostgreSQL: after the connection opened (any statement it runs can then be cancelled).
    void attach(const QSqlDatabase &db);
    // ODBC: after the statement was prepared, before it is executed.
    void attach(const QSqlQuery &query);
    // Before the attached statement's handle goes (the query is prepared anew or deleted).
    void detachStatement();
    void detach();
    // Asks the server to stop what the attached connection or statement runs; false when
    // nothing is attached or the driver offers no way.
    bool cancel();

private:
    QMutex m_mutex;
    void *m_pgCancel = nullptr;      // PGcancel*
    void *m_odbcStatement = nullptr; // SQLHSTMT
};
