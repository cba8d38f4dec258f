#pragma once

#include "suite/SelectionInput.h"

#include <QString>
#include <QVariant>
#include <optional>

// The two values of the window's selection that enter the statements as text, checked by one
// rule for the previews and the changeover alike, so that a selection that previews fine never
// stops a run (and the other way round).
namespace SelectionRules {

// True for "", "7" or "101,102,7": client ids (decimal, no sign) separated by "," without blanks,
// which is what fGetManIds makes of the selected clients.
bool isIdList(const QString &ids);
// The list itself when it is one; else a VbError 13 "Die Mandantenauswahl ist keine Liste von
// Mandanten-Ids: …" with the given source. Nothing else ever reaches a statement.
const QString &checkedIdList(const QString &ids, const QString &source);

// The comma text of the chosen clients ("101,102"; empty for none), as the statements and the run
// journal hold it: the one place where it is made. An id below 0 raises the VbError 13 of
// checkedIdList with the given source.
QString idListText(const ClientIds &ids, const QString &source);
// The chosen clients of such a text (the run journal's Auswahl); a text that is no id list, or
// an id beyond the 32-bit range, raises the same VbError 13.
ClientIds idsFromText(const QString &ids, const QString &source);

// The year condition of the order statements from the value of the year picker: the year when it
// is a whole number above 0; none for an empty value, 0 or below; a value that is no whole number
// (a text, a fraction) raises a VbError 13 "Das Auftragsjahr ist keine ganze Zahl: …".
std::optional<qint64> yearFrom(const QVariant &jahr, const QString &source);

} // namespace SelectionRules
