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
namespace SqlDialect {
QString toPostgres(const QString &tsql);
}
