#pragma once

#include <QString>

// Rewrites the few T-SQL forms that the program's statements use into PostgreSQL, and
// nothing else:
//   [name]                       -> "name"
//   CONVERT(type, expr)          -> CAST(expr AS type)
//   ISNULL(a, b)                 -> COALESCE(a, b)
//   CROSS APPLY                  -> CROSS JOIN LATERAL
//   UPDATE t SET ... FROM <from that names t again> WHERE c
//                                -> UPDATE t SET ... WHERE ctid IN (SELECT t.ctid FROM <from> WHERE c)
// The last form matters: T-SQL updates the joined instance of t, whereas PostgreSQL would
// join t with a second instance of itself and change every row. String literals, quoted
// names and comments are never touched. The text that the protocol records is always the
// original; this rewriting happens only when the statement is sent to PostgreSQL.
//
// The texts that differ between the two servers beyond that rewriting are kept here as well, one
// function per purpose, so that the SQL Server specifics stay in one place and can be tested as
// texts (no SQL Server is reachable where the tests run; see docs/database.md).
namespace SqlDialect {
QString toPostgres(const QString &tsql);

// SQL Server: the change statement in a batch that reports its own row count as the one column
// RowCountColumn of the batch's last result. The driver's count is wrong under SET NOCOUNT ON
// and distorted by triggers; ROWCOUNT_BIG() read right after the statement is exact. NOCOUNT is
// switched off again in the same batch, so the pooled session is left as it was found.
QString rowCountBatch(const QString &statement);
inline constexpr const char *RowCountColumn = "vk_rowcount";

// The age of the scheduler's heartbeat in whole seconds, computed by the server (its clock, its
// types: SQL Server's datetimeoffset reaches Qt's ODBC driver as bytes), as the one column
// AlterSekunden; one parameter, the service's name. NULL when the row has no heartbeat.
QString heartbeatAgeQuery(bool postgres);

// The login check (db/login.sql, db/sqlserver/login.sql): the parameters and salt of a user's
// password hash and a one-time challenge for this session (columns Parameter, Challenge; one
// parameter: the user name), and the check of the proof that answers it (columns Ergebnis,
// Mit_Id, Fehlversuche, Wartesekunden; parameters: name, proof).
QString loginChallengeQuery(bool postgres);
QString loginCheckQuery(bool postgres);

// The texts of a trusted run stand with what sends them, T-SQL beside PostgreSQL: the run lock
// (db/RunLock.h), the lock timeout of every connection (DbConnection::lockTimeoutStatement), the
// isolation and table lock of a journalled step (DatabaseCommand::beginTransactionTexts and
// lockTableText); the journal's own statements are T-SQL for both, adapted as every statement is
// (changeover/RunJournalStatements.h).
} // namespace SqlDialect
