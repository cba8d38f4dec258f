#pragma once

#include <QString>
#include <QStringList>

// Statements that the grid derives from a preview's T-SQL statement: the count of its rows and
// the statement ordered by one of its result columns. They stay T-SQL (the connection layer
// adapts them for PostgreSQL like any other statement) and take nothing from user text: the
// order is a column number, the rest is the statement itself.
//
// The statement's own top-level ORDER BY is found outside string literals, quoted names,
// comments and parentheses; a derived table must not carry one on SQL Server, and a new order
// replaces it.
namespace SqlRewrite {

struct OrderSplit {
    QString body;      // the statement without its top-level ORDER BY, trailing blanks removed
    QString orderList; // what followed "ORDER BY", trimmed; empty when there was none
};
OrderSplit splitOrderBy(const QString &tsql);

// The statement ordered by its result column `column` (0-based) ascending or descending; rows
// with equal values keep the statement's own order. The column is named by its position
// (ORDER BY 3), never by text; an item of the statement's own order that names the same column
// (by alias, expression or the name in `columnNames`, the result's column names) is left out,
// since SQL Server refuses a column twice in one ORDER BY.
QString orderedByColumn(const QString &tsql, int column, bool descending, const QStringList &columnNames);

// SELECT COUNT(*) FROM (<statement without its ORDER BY>) AS vk_anzahl
QString counting(const QString &tsql);

} // namespace SqlRewrite
