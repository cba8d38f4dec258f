#pragma once

#include <QString>
#include <QStringList>

// PostgreSQL folds unquoted names to lower case, so "ManNr" in a statement comes back as
// "mannr". The grid's headers show the spelling of the statement instead: a column name
// is replaced by a name of the statement text that differs from it only in case, preferring
// the alias after AS. Names inside string literals are not looked at.
namespace BrowserHeaderNames {
QStringList fromStatement(const QString &sql, const QStringList &columnNames);
}
