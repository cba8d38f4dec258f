/*
 * Turns the selections of a category's UPDATEs into row counts and German text for the question
 * before a run. Each selection becomes a COUNT statement, which countOf writes to the protocol,
 * sends and reads back as one number. The statements for rows missing from a preview are built
 * apart from their execution, so their text can be had without a connection. The line functions
 * only format finished numbers, so count and hidden must have run before, for the same category
 * and input.
 */
#include "changeover/RunCounts.h"
#include "suite/CountText.h"

#include "changeover/ChangeoverCategories.h"
#include "changeover/ChangeoverStatements.h"
#include "changeover/RunJournalStatements.h"
#include "db/DatabaseCommand.h"
#include "errors/ComponentFactory.h"

#include <QLocale>

namespace S = ChangeoverStatements;

namespace {
// Groups digits the German way: 1234 becomes "1.234".
QString n(qint64 v) { return QLocale(QLocale::German).toString(v); }

// The statement must return its number in a column named Anzahl, as the builders here do. The
// value is read before Disconnect, while the result set is still open.
qint64 countOf(const ChangeoverContext &ctx, const QString &statement)
{
    ctx.writeProtocol(1, QStringLiteral("Zählung"), statement);
    qint64 c = 0;
    ctx.database([&] {
        std::unique_ptr<IDatabaseCommand> cmd = ComponentFactory<IDatabaseCommand>::create();
        cmd->Connect();
        // Without a result row the count keeps its starting value 0.
        if (cmd->OpenResultSet(statement, 0, QString()) > 0)
            c = cmd->ReadValue(QStringLiteral("Anzahl")).toLongLong();
        cmd->Disconnect();
    });
    return c;
}

// A standing order of the selection has a part that the preview of the standing orders lists: a
// settlement kind other than 7 and 9 (and, in the second form, plan values for it).
const QString kListedPart =
    QStringLiteral("SELECT 1 FROM dbo.tDauerAuftragTeil t WHERE t.flDA = tDauerAuftrag.idDA AND t.diAbrechArt <> 7 AND "
                   "t.diAbrechArt <> 9");
// Like the form above, this names tDauerAuftrag of the enclosing statement, so it works only
// inside a selection that uses that table under its own name. A part whose diAbrechArt is NULL
// matches neither form, because a comparison with NULL is not true.
const QString kListedPartWithPlan = QStringLiteral(
    "SELECT 1 FROM dbo.tDauerAuftragTeil t INNER JOIN dbo.tDauerAuftragPlanWerte w ON w.flDAT = t.idDAT WHERE "
    "t.flDA = tDauerAuftrag.idDA AND t.diAbrechArt <> 7 AND t.diAbrechArt <> 9");
} // namespace

namespace RunCounts {

// The counts stand in the order of the category's UPDATEs. The line functions rely on this: for
// category 6 they read index 0 as customers and index 1 as mandates.
QList<qint64> count(const ChangeoverContext &ctx, int category, const SelectionInput &in)
{
    QList<qint64> counts;
    // An unknown category gives an empty list and sends nothing; the check has to come before the
    // category is looked up.
    if (category < 0 || category >= ChangeoverCategories::Count)
        return counts;
    for (const ChangeoverCategories::Update &u : ChangeoverCategories::category(category).updates(in))
        counts.append(countOf(ctx, RunJournalStatements::countRows(u.rows)));
    return counts;
}

// Each condition is appended with " AND", so the selection's from text must already end inside a
// WHERE clause.
QList<HiddenStatement> hiddenStatements(int category, const SelectionInput &in)
{
    switch (category) {
    case 0: {
        // The client preview lists the persons of vzPersonalie that are neither an office nor a
        // partner; a chosen id may name another person, whose office the run moves all the same.
        const S::ChangedRows rows = S::mandanten(in).rows;
        return {{QStringLiteral("SELECT COUNT(*) AS Anzahl") + rows.from
                     + QStringLiteral(" AND ps_id NOT IN (SELECT Ps_Id FROM dbo.vzPersonalie WHERE Kanzlei = 0 AND "
                                      "Partner = 0)"),
                 QStringLiteral("keine Mandanten (Kanzlei, Partner oder Mitarbeiter)")}};
    }
    case 4: {
        // The preview of the standing orders lists only parts of a settlement kind other than 7 and
        // 9 that have plan values; the UPDATE moves every standing order with a part other than 7.
        const S::ChangedRows rows = S::serienAuftrage(in).rows;
        // DISTINCT counts a standing order once, even if the selection yields it several times.
        const QString count = QStringLiteral("SELECT COUNT(DISTINCT tDauerAuftrag.idDA) AS Anzahl") + rows.from;
        // The two conditions exclude each other, so their counts may be added up. An order with
        // only parts of kind 9 falls under the first. One with a part of kind 1 that has no plan
        // values falls under the second, also when it has a part of kind 9 besides. An order with
        // a kind 1 part that has plan values falls under neither.
        return {{count + QStringLiteral(" AND NOT EXISTS (") + kListedPart + QLatin1Char(')'),
                 QStringLiteral("Abrechnungsart 9")},
                {count + QStringLiteral(" AND EXISTS (") + kListedPart + QStringLiteral(") AND NOT EXISTS (")
                     + kListedPartWithPlan + QLatin1Char(')'),
                 QStringLiteral("ohne Planwerte")}};
    }
    case 5: {
        // The order preview leaves out settlement kind 9; the UPDATE does not.
        const S::ChangedRows rows = S::auftrage(in).rows;
        // NULL needs its own test, since "= 9" is not true for it and such rows would go
        // uncounted.
        return {{QStringLiteral("SELECT COUNT(*) AS Anzahl") + rows.from
                     + QStringLiteral(" AND (tAuftrag.diAbrechArt = 9 OR tAuftrag.diAbrechArt IS NULL)"),
                 QStringLiteral("Abrechnungsart 9")}};
    }
    default: return {};
    }
}

// Reasons with no rows are dropped, so that the long form of line can take an empty list to mean
// that there is nothing to note.
QList<Hidden> hidden(const ChangeoverContext &ctx, int category, const SelectionInput &in)
{
    QList<Hidden> out;
    for (const HiddenStatement &h : hiddenStatements(category, in))
        if (const qint64 rows = countOf(ctx, h.statement))
            out.append({rows, h.why});
    return out;
}

QString line(int category, const QString &caption, const QList<qint64> &counts)
{
    // value() returns 0 for a missing index, so an empty list of counts gives a line with zero
    // instead of reading out of range.
    const qint64 a = counts.value(0);
    QString what;
    switch (category) {
    case 0: what = countText(a, QStringLiteral("Mandant"), QStringLiteral("Mandanten")); break;
    case 1:
        what = countText(a, QStringLiteral("Zuständigkeit je Auftragsart"),
                         QStringLiteral("Zuständigkeiten je Auftragsart"));
        break;
    case 2:
    case 4: what = countText(a, QStringLiteral("Dauerauftrag"), QStringLiteral("Daueraufträge")); break;
    case 3:
    case 5: what = countText(a, QStringLiteral("Auftrag"), QStringLiteral("Aufträge")); break;
    case 6:
        what = countText(a, QStringLiteral("Kunde"), QStringLiteral("Kunden")) + QStringLiteral(", ")
               + countText(counts.value(1), QStringLiteral("Bankkontomandat"), QStringLiteral("Bankkontomandate"));
        break;
    default: what = n(a);
    }
    return caption + QStringLiteral(": ") + what;
}

// Puts up to two notes in brackets behind the short line: options separated by commas, then the
// hidden rows after a semicolon. With year 2000, never invoiced orders included and one hidden
// row, category 5 ends in "(ab Auftragsjahr 2000, inkl. nie fakturiert; davon 1 nicht in der
// Vorschau: 1 Abrechnungsart 9)".
QString line(int category, const QString &caption, const QList<qint64> &counts, const SelectionInput &in,
             const QList<Hidden> &hiddenRows)
{
    QStringList options;
    bool ok = false;
    const qint64 year = in.jahr.toLongLong(&ok);
    // A year that is empty, not a number, zero or negative reads as no limit. arg() writes the
    // year without digit grouping, so it stays "2000".
    const QString years =
        ok && year > 0 ? QStringLiteral("ab Auftragsjahr %1").arg(year) : QStringLiteral("alle Auftragsjahre");
    switch (category) {
    case 2:
        if (in.chkInklbeendVP != 0)
            options << QStringLiteral("inkl. beendeter Vorschuss-Pauschalen");
        break;
    case 3: options << years; break;
    case 4:
        if (in.chkInklBeendSA != 0)
            options << QStringLiteral("inkl. beendeter Serienaufträge");
        break;
    case 5:
        options << years;
        if (in.chkInklOhneBerechnung != 0)
            options << QStringLiteral("inkl. ohne Berechnung");
        if (in.chkInklNieFakturiert != 0)
            options << QStringLiteral("inkl. nie fakturiert");
        break;
    default: break;
    }
    QStringList notes;
    if (!options.isEmpty())
        notes << options.join(QStringLiteral(", "));
    if (!hiddenRows.isEmpty()) {
        qint64 total = 0;
        QStringList why;
        for (const Hidden &h : hiddenRows) {
            total += h.rows;
            why << n(h.rows) + QLatin1Char(' ') + h.why;
        }
        // arg() fills only the literal in front; the reasons are appended afterwards, so a percent
        // sign in them would not be taken for a placeholder.
        notes << QStringLiteral("davon %1 nicht in der Vorschau: ").arg(n(total)) + why.join(QStringLiteral(", "));
    }
    const QString base = line(category, caption, counts);
    return notes.isEmpty() ? base : base + QStringLiteral(" (") + notes.join(QStringLiteral("; ")) + QLatin1Char(')');
}

// Chosen ids win: the two client boxes are then not mentioned at all. Without ids, the case of
// both boxes is tested first, so each later test for one box means that only this one is set.
QString clientsLine(const SelectionInput &in)
{
    if (!in.malManIds.isEmpty())
        return countText(in.malManIds.size(), QStringLiteral("ausgewählter Mandant"),
                         QStringLiteral("ausgewählte Mandanten"));
    if (in.mbMandantBis && in.mbPapierkorb)
        return QStringLiteral("alle Mandanten der Kanzlei, einschließlich Mandanten mit Ende-Datum und Mandanten im "
                              "Papierkorb");
    if (in.mbMandantBis)
        return QStringLiteral("alle Mandanten der Kanzlei, einschließlich Mandanten mit Ende-Datum (ohne Mandanten im "
                              "Papierkorb)");
    if (in.mbPapierkorb)
        return QStringLiteral("alle Mandanten der Kanzlei, einschließlich Mandanten im Papierkorb (ohne Mandanten mit "
                              "Ende-Datum)");
    return QStringLiteral("alle Mandanten der Kanzlei (ohne Mandanten mit Ende-Datum und ohne Mandanten im "
                          "Papierkorb)");
}

} // namespace RunCounts
