#pragma once

#include "changeover/ChangeoverContext.h"
#include "changeover/ChangeoverInput.h"

#include <QList>

// The rows that each UPDATE of a category will change, counted before the confirmation question
// with the UPDATE's own selection (ChangeoverStatements::ChangedRows). Each count statement goes
// into the protocol (procedure text "Zählung") before it is sent; failures are raised.
namespace RunCounts {
// One count per UPDATE of the category: two for the customer master (customers, mandates).
QList<qint64> count(const ChangeoverContext &ctx, int category, const ChangeoverInput &in);
// "Aufträge: 1 234 Aufträge" and the like, for the question.
QString line(int category, const QString &caption, const QList<qint64> &counts);
} // namespace RunCounts
