#pragma once

#include "changeover/ChangeoverContext.h"
#include "suite/SelectionInput.h"

#include <QList>
#include <QString>

// The rows that each UPDATE of a category will change, counted before the confirmation question
// with the UPDATE's own selection (ChangeoverStatements::ChangedRows), and the lines of the
// question that say them. Each count statement goes into the protocol (procedure text "Zählung")
// before it is sent; failures are raised.
namespace RunCounts {

// One count per UPDATE of the category: two for the customer master (customers, mandates).
QList<qint64> count(const ChangeoverContext &ctx, int category, const SelectionInput &in);

// Rows the category's UPDATE moves that its preview does not show, and why ("Abrechnungsart 9").
struct Hidden {
    qint64 rows = 0;
    QString why;
};
// The count statements for them (pure): the UPDATE's own selection and the negation of the
// preview's own condition; empty for the categories whose preview shows every row it moves.
struct HiddenStatement {
    QString statement;
    QString why;
};
QList<HiddenStatement> hiddenStatements(int category, const SelectionInput &in);
// Counted; only those with rows.
QList<Hidden> hidden(const ChangeoverContext &ctx, int category, const SelectionInput &in);

// "Aufträge: 1.234 Aufträge" and the like, for the question.
QString line(int category, const QString &caption, const QList<qint64> &counts);
// The same with what else decides the rows of this category: the option boxes in force and the
// year ("ab Auftragsjahr 2000, inkl. nie fakturiert"), and the rows its preview does not show
// ("davon 1 nicht in der Vorschau: Abrechnungsart 9").
QString line(int category, const QString &caption, const QList<qint64> &counts, const SelectionInput &in,
             const QList<Hidden> &hiddenRows);
// Which clients: "3 ausgewählte Mandanten", or "alle Mandanten der Kanzlei" with what the two
// client boxes add or leave out.
QString clientsLine(const SelectionInput &in);

} // namespace RunCounts
