#pragma once

#include "db/DbSettings.h"
#include "errors/VbError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlError>
#include <QString>
#include <optional>

class QSqlQuery;

// The one connection layer that the grid and the database command share. A Qt SQL
// connection belongs to the thread that opened it: open one per thread and user.
namespace DbConnection {

// Opens a new connection under a unique name in the calling thread. Raises a VbError with a
// German text that says what is wrong and where to set it (unreachable server, refused
// login, missing database, missing driver). Once a connection of this process has opened, a
// server that is away or not ready (a restart, a failover; through ODBC the connection
// SQLSTATEs 08xxx) is waited for up to settings.reconnectSeconds, retrying every quarter second;
// before that, after a wait that ran out (until a connection opens again), and for a refused
// login or a missing database, the error comes at once.
QSqlDatabase open(const DbSettings &settings, const QString &connectionName);
// Opens a connection with the current suite home's settings and a fresh unique name.
QSqlDatabase openDefault(const QString &purpose);
// The same with settings the caller has already read.
QSqlDatabase openDefault(const QString &purpose, const DbSettings &settings);
// Closes and removes the connection; harmless when it does not exist. No QSqlDatabase or
// QSqlQuery of it may be alive any more (Qt would warn that it is still in use).
void close(const QString &connectionName);

// The statements of this connection go to PostgreSQL (QPSQL, or QODBC with Dialekt=PostgreSQL).
bool isPostgres(const QSqlDatabase &db);
// What every new connection is told first: how long a statement may wait for locked rows.
QString lockTimeoutStatement(const DbSettings &settings);
bool isOdbc(const QSqlDatabase &db);
// The server's id of the connection's session (PostgreSQL's backend pid, SQL Server's @@SPID), so
// that another connection can ask what it waits for; 0 when the server does not say.
qint64 sessionId(const QSqlDatabase &db);
// The text to send: the statement itself for SQL Server, rewritten for PostgreSQL.
QString adapt(const QSqlDatabase &db, const QString &tsql);
// A query on db that reads forward only, as every query of the program does: through ODBC a
// scrollable one makes the driver open a server cursor (FreeTDS: sp_cursoropen), which a server
// may refuse for a statement (SET, UPDATE, a batch) and which reads a row per round trip.
QSqlQuery query(const QSqlDatabase &db);

// The driver's error as our error record. Never contains a password.
//  - SQL Server: the server's error number; the SQLSTATE stands at the front of the description.
//  - PostgreSQL, whose SQLSTATE is no number: ErrNo::Database with the SQLSTATE at the front.
//  - A lost connection (SQLSTATE class 08, PostgreSQL's 57P01 and the like): ErrNo::Connection.
// Qt's ODBC driver keeps only the native number of an error (0 for some drivers) and drops the
// SQLSTATE; the overloads for a query and a connection read the ODBC diagnostics themselves, so
// use them wherever the query or the connection is at hand. `postgres` says whether the error
// came from QPSQL (or from ODBC with the PostgreSQL dialect).
VbError toError(const QSqlError &error, bool postgres);
// A lock wait that ran out (ErrNo::LockTimeout) or a lost conflict of transactions
// (ErrNo::TransactionConflict), from a SQLSTATE or SQL Server's number; nothing for any other.
std::optional<VbError> lockOrConflict(const QString &sqlState, qint32 nativeNumber, bool postgres, const QString &text);
VbError toError(const QSqlQuery &query);
VbError toError(const QSqlDatabase &db);

// True for an error that says the connection to the server is gone (as toError classifies it).
bool isConnectionLost(const QSqlError &error);

} // namespace DbConnection
