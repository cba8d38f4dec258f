#pragma once

#include <QString>
#include <QStringList>

// The grid's headers. A column named by an alias in the statement ("… AS ManNr") shows the
// alias's German caption ("Mandanten-Nr.") where the table has one, else the alias as the
// statement spells it (PostgreSQL folds unquoted names to lower case, so "ManNr" comes back as
// "mannr"). A raw column name of the suite's tables and views ("ps.Geburtsdatum",
// "plAuftragID", the office list's "SELECT *") shows its German caption from a table; any other
// name shows the spelling found in the statement. Names inside string literals are not looked
// at.
namespace BrowserHeaderNames {
QStringList fromStatement(const QString &sql, const QStringList &columnNames);
// The caption of a raw column name (compared without case); empty when the table has none.
QString caption(const QString &columnName);
// The caption of a statement's alias (compared without case); empty when the table has none.
QString aliasCaption(const QString &alias);
} // namespace BrowserHeaderNames
