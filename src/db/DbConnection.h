#pragma once

#include "db/DbSettings.h"
#include "errors/VbError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The one connection layer that the grid and the database command share. A Qt SQL
// connection belongs to the thread that opened it: open one per thread and user.
namespace DbConnection {

// Opens a new connection under a unique name in the calling thread. Raises a VbError with a
// German text that says what is wrong and where to set it (unreachable server, refused
// login, missing driver). Once a connection of this process has opened, a PostgreSQL server
// that is away or not ready (a restart) is waited for up to settings.reconnectSeconds, retrying
// every quarter second; before that, after a wait that ran out (until a connection opens
// again), and for every other failure, the error comes at once.
QSqlDatabase open(const DbSettings &settings, const QString &connectionName);
// Opens a connection with the current suite home's settings and a fresh unique name.
QSqlDatabase openDefault(const QString &purpose);
// The same with settings the caller has already read.
QSqlDatabase openDefault(const QString &purpose, const DbSettings &settings);
// Closes and removes the connection; harmless when it does not exist.
void close(const QString &connectionName);

bool isPostgres(const QSqlDatabase &db);
// What every new connection is told first: how long a statement may wait for locked rows.
QString lockTimeoutStatement(const DbSettings &settings);
// The text to send: the statement itself for SQL Server, rewritten for PostgreSQL.
QString adapt(const QSqlDatabase &db, const QString &tsql);

// The driver's error as our error record: the driver's number and its description. For
// PostgreSQL the SQLSTATE, which is no number, stands at the front of the description.
// Never contains a password.
VbError toError(const QSqlError &error, bool postgres);

} // namespace DbConnection
