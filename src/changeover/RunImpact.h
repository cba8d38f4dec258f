#pragma once

#include "changeover/ChangeoverContext.h"
#include "changeover/ChangeoverStatements.h"
#include "suite/SelectionInput.h"

#include <QList>
#include <QString>
#include <QVariant>

// What a changeover leaves behind at the source office, before the question: per category, the
// rows that its UPDATE could move for these clients but that stay, each with one reason.
//
// Which rows count: the rows of the UPDATE's own table that its own selection
// (ChangeoverStatements::ChangedRows) takes when every box is opened as far as it goes: the
// recycle bin and the end date included, every "inkl." box ticked, no year. With chosen clients
// that is the rows of exactly those clients; without, the rows of the source office's clients
// that have a file (in the recycle bin or not), whatever their end date. Rows that the UPDATE
// never takes whatever the boxes say are not "left behind" and are not counted: a client without
// a file when no client is chosen, a standing order without a part of the category's settlement
// kind, an order of the other settlement kind or state (an invoiced order in "Aufträge", an
// order that is not an invoiced, unsettled advance in category 3). Per category:
//   0  Person_v4 rows of the source office (flZustKanzlei): the clients themselves;
//   1  tManAufartKanzMit rows of the source office (flkanz): client and order type;
//   2  tDauerAuftrag rows of the source office with a part of settlement kind 7;
//   3  tAuftrag rows of the source office: invoiced, settlement kind ending in 7, state 50;
//   4  tDauerAuftrag rows of the source office with a part of another settlement kind;
//   5  tAuftrag rows of the source office that are not invoiced;
//   6  kunden_v4 rows of the source office, and its REt_BankkontoMandat rows (those keep their
//      office but the run would clear their validity reference); no client condition applies.
// A standing order with parts of both kinds belongs to categories 2 and 4; it does not stay when
// the other of the two categories is ticked and moves it.
//
// The reason, when several apply, is the first of this order: the category is not ticked; the
// client is in the recycle bin; the client has an end date; then the category's option boxes in
// the order ended standing orders, orders before the year, without calculation, never invoiced.
// Each reason is decided by the UPDATE's own selection, built from the statements' fragments with
// the boxes closed one after the other in that order: a row that the selection with the boxes up
// to a reason closed no longer takes stays for that reason. With chosen clients the recycle bin
// and the end date play no part.
namespace RunImpact {

enum Reason {
    NotTicked = 1,
    RecycleBin = 2,
    EndDate = 3,
    Ended = 4,
    BeforeYear = 5,
    WithoutCalculation = 6,
    NeverInvoiced = 7,
};

// Which categories (0 to 6) the run is to change.
using Ticked = QList<int>;

// One statement per UPDATE of a category (two for the customer master): category, the index of
// its UPDATE and the table whose rows it counts or lists.
struct Statement {
    int category = 0;
    int part = 0;
    const ChangeoverStatements::MovedTable *table = nullptr;
    QString statement;
};

// Columns Grund and Anzahl: the rows that stay per reason (only reasons with rows).
QList<Statement> countStatements(const Ticked &ticked, const SelectionInput &in);
// Columns Grund, Schluessel, Schluessel2 (the second key column of tManAufartKanzMit, else NULL),
// Ps_Nr and Ps_KurzName of the row's client (NULL for the mandates, which name none): one row per
// row that stays, ordered by reason, client number and key.
QList<Statement> detailStatements(const Ticked &ticked, const SelectionInput &in);

struct Count {
    int category = 0;
    int part = 0;
    Reason reason = NotTicked;
    qint64 rows = 0;
};
struct Row {
    int category = 0;
    int part = 0;
    Reason reason = NotTicked;
    QVariant clientNr;   // Ps_Nr; null when the row names no client
    QString clientName;  // Ps_KurzName
    qint64 key = 0;      // the row's key
    QVariant key2;       // tManAufartKanzMit: the order type; else null
};

// Counted and listed through the context: each statement goes into the protocol (procedure text
// "Auswirkung") before it is sent; failures are raised.
QList<Count> count(const ChangeoverContext &ctx, const Ticked &ticked, const SelectionInput &in);
QList<Row> rows(const ChangeoverContext &ctx, const Ticked &ticked, const SelectionInput &in);

// "Kategorie nicht angehakt", "vor dem Auftragsjahr 2010" and the like.
QString reasonText(Reason reason, int category, const SelectionInput &in);
// The key as the details table shows it: "5013", or "101 / 2" for client and order type.
QString keyText(const Row &row);
// "Es bleiben bei Kanzlei Nr. 1: 3 Aufträge (2 vor dem Auftragsjahr 2010, 1 nie fakturiert), …";
// "Bei Kanzlei Nr. 1 bleibt nichts zurück." when nothing stays.
QString line(const QList<Count> &counts, qint64 officeNr, const SelectionInput &in);

} // namespace RunImpact
