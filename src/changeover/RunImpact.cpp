/*
 * Finds the rows that stay at the source office by comparing several selections of the same UPDATE
 * inside SQL: the widest gives the rows to look at, and narrower ones, closed box by box, show
 * where a row drops out. rowsWithReason builds this comparison as an inner query, which
 * countStatements groups by reason and detailStatements lists row by row, so both rest on the same
 * rows. count and rows send the statements and turn the number in Grund back into a Reason.
 * reasonText and line word the result and need the same input that the statements were built from.
 */
#include "changeover/RunImpact.h"

#include "changeover/ChangeoverCategories.h"
#include "changeover/RunJournal.h"
#include "db/DatabaseCommand.h"
#include "suite/CountText.h"
#include "suite/SelectionRules.h"

#include <QLocale>
#include <utility>
#include <vector>

namespace S = ChangeoverStatements;

namespace {

const QString kSource = QStringLiteral("RunImpact");

QString name(const char *s) { return QString::fromLatin1(s); }

// The column of a moved table that names the row's client; empty: none (the mandates name the
// office only).
QString clientColumn(const S::MovedTable *t)
{
    // Tables are told apart by address, so a selection must point at the shared table objects
    // themselves; a copy would match no branch. A table without a branch yields NULL as its
    // client, and its rows are then listed without number and name.
    if (t == &S::kPerson)
        return QStringLiteral("Ps_Id");
    if (t == &S::kManAufartKanzMit || t == &S::kDauerAuftrag)
        return QStringLiteral("flMan");
    if (t == &S::kAuftrag)
        return QStringLiteral("flMandant");
    if (t == &S::kKunden)
        return QStringLiteral("ps_id");
    return {};
}

// The row o of the table is one that the selection takes.
QString takenBy(const S::ChangedRows &rows)
{
    // The outer row has the alias o, because the selection's from text uses the table under its
    // own name; the two would otherwise be confused inside the subquery.
    const S::MovedTable &t = *rows.table;
    const QString table = name(t.name);
    // IN compares a single column here, so a key of two columns is matched with EXISTS on both.
    if (t.key2)
        return QStringLiteral("EXISTS (SELECT 1") + rows.from + QStringLiteral(" AND ") + table + QLatin1Char('.')
               + name(t.key) + QStringLiteral(" = o.") + name(t.key) + QStringLiteral(" AND ") + table
               + QLatin1Char('.') + name(t.key2) + QStringLiteral(" = o.") + name(t.key2) + QLatin1Char(')');
    return QStringLiteral("o.") + name(t.key) + QStringLiteral(" IN (SELECT ") + table + QLatin1Char('.') + name(t.key)
           + rows.from + QLatin1Char(')');
}

// The keys the selection takes, each once, as a derived table with the columns k (and k2) to join
// on: a LEFT JOIN of it tells a row the selection takes from one it does not. (A "NOT … IN
// (subquery)" per row would be evaluated row by row once its keys do not fit into the server's
// memory for hashing: minutes on an office with a million orders.)
QString keysOf(const S::ChangedRows &rows, const QString &alias)
{
    const S::MovedTable &t = *rows.table;
    const QString table = name(t.name);
    // A selection that joins other tables can return a key more than once. Without DISTINCT, the
    // LEFT JOIN would then repeat the outer row, and an order with two matching parts would count
    // as two.
    QString sql = QStringLiteral(" LEFT OUTER JOIN (SELECT ") + (rows.joined ? QStringLiteral("DISTINCT ") : QString())
                  + table + QLatin1Char('.') + name(t.key) + QStringLiteral(" AS k");
    if (t.key2)
        sql += QStringLiteral(", ") + table + QLatin1Char('.') + name(t.key2) + QStringLiteral(" AS k2");
    sql += rows.from + QStringLiteral(") ") + alias + QStringLiteral(" ON ") + alias + QStringLiteral(".k = o.")
           + name(t.key);
    // Both key columns must match. On the first alone, client 101 with order type 2 would count as
    // taken because the selection takes client 101 with order type 3.
    if (t.key2)
        sql += QStringLiteral(" AND ") + alias + QStringLiteral(".k2 = o.") + name(t.key2);
    return sql;
}

// The selection of the category's UPDATE number part for an input.
S::ChangedRows selection(int category, int part, const SelectionInput &in)
{
    // at() needs an existing index, so updates() must return at least as many entries as
    // partCount() states for the category, whatever the input.
    return ChangeoverCategories::category(category).updates(in).at(part).rows;
}

// Every box opened as far as it goes.
SelectionInput widest(const SelectionInput &in)
{
    // Starts from a copy, so chosen client ids stay in force; only the boxes and the year are
    // opened. An empty jahr stands for no year limit.
    SelectionInput w = in;
    w.mbPapierkorb = true;
    w.mbMandantBis = true;
    w.chkInklbeendVP = w.chkInklBeendSA = w.chkInklOhneBerechnung = w.chkInklNieFakturiert = 1;
    w.jahr = QVariant();
    return w;
}

// The boxes closed one after the other, in the order in which their reasons win: each input
// closes the box of its reason and those before it.
std::vector<std::pair<RunImpact::Reason, SelectionInput>> stages(int category, const SelectionInput &in)
{
    using R = RunImpact::Reason;
    // A stage is added only for a box that the run leaves closed, since an open box holds nothing
    // back. For category 5 of a whole office, with the recycle bin excluded, end dates included,
    // year 2010 and only the never invoiced box unticked, the stages are RecycleBin, BeforeYear
    // and NeverInvoiced. After the last one, the boxes that matter to the category stand as in the
    // run, so a row found in every stage moves.
    std::vector<std::pair<R, SelectionInput>> out;
    SelectionInput cur = widest(in);
    // cur is captured by reference and keeps each change, which is what makes the stages
    // cumulative. The order of the calls below is therefore the order of precedence of the
    // reasons.
    const auto close = [&](R reason, auto &&apply) {
        apply(cur);
        out.emplace_back(reason, cur);
    };
    // Category 6 has no client condition, and chosen ids make the two client boxes irrelevant, so
    // neither case gets these stages.
    if (category != 6 && in.malManIds.isEmpty()) {
        if (!in.mbPapierkorb)
            close(R::RecycleBin, [](SelectionInput &s) { s.mbPapierkorb = false; });
        if (!in.mbMandantBis)
            close(R::EndDate, [](SelectionInput &s) { s.mbMandantBis = false; });
    }
    // The year counts only for the two order categories, and only if yearFrom yields one.
    const bool year = (category == 3 || category == 5) && SelectionRules::yearFrom(in.jahr, kSource).has_value();
    if (category == 2 && in.chkInklbeendVP == 0)
        close(R::Ended, [](SelectionInput &s) { s.chkInklbeendVP = 0; });
    if (category == 4 && in.chkInklBeendSA == 0)
        close(R::Ended, [](SelectionInput &s) { s.chkInklBeendSA = 0; });
    if (year)
        close(R::BeforeYear, [&](SelectionInput &s) { s.jahr = in.jahr; });
    if (category == 5 && in.chkInklOhneBerechnung == 0)
        close(R::WithoutCalculation, [](SelectionInput &s) { s.chkInklOhneBerechnung = 0; });
    if (category == 5 && in.chkInklNieFakturiert == 0)
        close(R::NeverInvoiced, [](SelectionInput &s) { s.chkInklNieFakturiert = 0; });
    return out;
}

// One row per row of the table that the widest selection takes: its key, its client and its
// reason, NULL for a row that moves.
QString rowsWithReason(int category, int part, const RunImpact::Ticked &ticked, const SelectionInput &in)
{
    // The widest selection fixes which rows appear at all; the stage joins only add information to
    // them and, being outer joins, remove none.
    const S::ChangedRows widestRows = selection(category, part, widest(in));
    const S::MovedTable &t = *widestRows.table;
    QString reason;
    QString joins;
    // In an unticked category every row stays whatever its boxes say, so a constant reason is
    // enough and no stage is joined.
    if (!ticked.contains(category)) {
        reason = QString::number(RunImpact::NotTicked);
    } else {
        const auto closed = stages(category, in);
        // With no box closed there is nothing to test, and a CASE without a WHEN is not valid SQL.
        // The typed NULL marks every row as moving.
        if (closed.empty()) {
            reason = QStringLiteral("CAST(NULL AS integer)");
        } else {
            reason = QStringLiteral("CASE");
            int i = 0;
            for (const auto &[r, input] : closed) {
                const QString alias = QStringLiteral("s") + QString::number(++i);
                joins += keysOf(selection(category, part, input), alias);
                // CASE takes the first WHEN that holds, and a row that drops out at one stage is
                // missing from the later ones too. With stages for recycle bin, end date and year
                // 2010, an order of 2005 whose client is in the bin lacks s1 and gets 2. If its
                // client is in neither group, it is found in s1 and s2, lacks s3 and gets 5.
                reason += QStringLiteral(" WHEN ") + alias + QStringLiteral(".k IS NULL THEN ") + QString::number(r);
            }
            reason += QStringLiteral(" END");
        }
    }
    // A standing order with parts of both kinds that the other standing-order category moves.
    const int other = category == 2 ? 4 : category == 4 ? 2 : -1;
    // Applies only if the other category is ticked. Its selection is built from the run's real
    // input, not the widest one, because only rows it really moves may vanish from this list. For
    // example, an order with parts of kinds 7 and 1 is not reported under an unticked category 2
    // when category 4 moves it.
    const bool otherMoves = other >= 0 && ticked.contains(other);
    if (otherMoves)
        joins += keysOf(selection(other, 0, in), QStringLiteral("a"));
    const QString client = clientColumn(&t);
    // Absent key or client columns are filled with typed NULLs, so the inner query has the same
    // columns for every table and the outer queries can name them without a case distinction.
    QString sql = QStringLiteral("SELECT o.") + name(t.key) + QStringLiteral(" AS Schluessel, ")
                  + (t.key2 ? QStringLiteral("o.") + name(t.key2) : QStringLiteral("CAST(NULL AS integer)"))
                  + QStringLiteral(" AS Schluessel2, ")
                  + (client.isEmpty() ? QStringLiteral("CAST(NULL AS integer)") : QStringLiteral("o.") + client)
                  + QStringLiteral(" AS Mandant, ") + reason + QStringLiteral(" AS Grund FROM dbo.") + name(t.name)
                  + QStringLiteral(" o") + joins + QStringLiteral(" WHERE ") + takenBy(widestRows);
    // Keeps only the rows that the join found no match for, which are those the other category
    // leaves alone.
    if (otherMoves)
        sql += QStringLiteral(" AND a.k IS NULL");
    return sql;
}

// Goes through all categories, ticked or not, since the unticked ones supply the rows with reason
// NotTicked. build wraps the inner query into the final statement.
template <typename Build>
QList<RunImpact::Statement> statements(const RunImpact::Ticked &ticked, const SelectionInput &in, Build build)
{
    QList<RunImpact::Statement> out;
    for (int c = 0; c < ChangeoverCategories::Count; ++c) {
        const int parts = ChangeoverCategories::partCount(c);
        for (int p = 0; p < parts; ++p) {
            const QString inner = rowsWithReason(c, p, ticked, in);
            out.append({c, p, selection(c, p, in).table, build(inner)});
        }
    }
    return out;
}

QString n(qint64 v) { return QLocale(QLocale::German).toString(v); }

void read(const ChangeoverContext &ctx, const QString &statement, const std::function<void(IDatabaseCommand &)> &row)
{
    RunJournal::readRows(ctx, QStringLiteral("Auswirkung"), statement, row);
}

// The noun of a category's rows (of its UPDATE part).
QString countNoun(int category, int part, qint64 rows)
{
    // Only category 6 looks at part, as its two UPDATEs change different kinds of rows.
    switch (category) {
    case 0: return countText(rows, QStringLiteral("Mandant"), QStringLiteral("Mandanten"));
    case 1:
        return countText(rows, QStringLiteral("Zuständigkeit je Auftragsart"),
                         QStringLiteral("Zuständigkeiten je Auftragsart"));
    case 2: return countText(rows, QStringLiteral("Vorschuss-Pauschale"), QStringLiteral("Vorschuss-Pauschalen"));
    case 3:
        return countText(rows, QStringLiteral("fakturierter, nicht verrechneter Vorschuss"),
                         QStringLiteral("fakturierte, nicht verrechnete Vorschüsse"));
    case 4: return countText(rows, QStringLiteral("Serienauftrag"), QStringLiteral("Serienaufträge"));
    case 5: return countText(rows, QStringLiteral("Auftrag"), QStringLiteral("Aufträge"));
    case 6:
        return part == 0 ? countText(rows, QStringLiteral("Kunde"), QStringLiteral("Kunden"))
                         : countText(rows, QStringLiteral("Bankkontomandat"), QStringLiteral("Bankkontomandate"));
    default: return n(rows);
    }
}

} // namespace

namespace RunImpact {

// Rows that move have a NULL reason and are filtered out before grouping. Sorting by Grund gives
// the reasons in the numeric order of the enum, which is also their order of precedence.
QList<Statement> countStatements(const Ticked &ticked, const SelectionInput &in)
{
    return statements(ticked, in, [](const QString &inner) {
        return QStringLiteral("SELECT x.Grund, COUNT(*) AS Anzahl FROM (") + inner
               + QStringLiteral(") x WHERE x.Grund IS NOT NULL GROUP BY x.Grund ORDER BY x.Grund");
    });
}

// The join to Person_v4 must stay an outer one: mandates have no client, and an inner join would
// drop them from the list although they are counted. The keys at the end of the sort give rows of
// the same client a fixed order.
QList<Statement> detailStatements(const Ticked &ticked, const SelectionInput &in)
{
    return statements(ticked, in, [](const QString &inner) {
        return QStringLiteral("SELECT x.Grund, x.Schluessel, x.Schluessel2, p.Ps_Nr, p.Ps_KurzName FROM (") + inner
               + QStringLiteral(") x LEFT OUTER JOIN dbo.Person_v4 p ON p.Ps_Id = x.Mandant WHERE x.Grund IS NOT "
                                "NULL ORDER BY x.Grund, p.Ps_Nr, x.Schluessel, x.Schluessel2");
    });
}

// Category and part come from the statement, not from the result; the query returns only the
// reason and its number of rows. A statement without result rows adds nothing.
QList<Count> count(const ChangeoverContext &ctx, const Ticked &ticked, const SelectionInput &in)
{
    QList<Count> out;
    for (const Statement &s : countStatements(ticked, in))
        read(ctx, s.statement, [&](IDatabaseCommand &cmd) {
            out.append({s.category, s.part, Reason(cmd.ReadValue(QStringLiteral("Grund")).toInt()),
                        cmd.ReadValue(QStringLiteral("Anzahl")).toLongLong()});
        });
    return out;
}

// key2 and clientNr stay QVariants so that NULL remains distinct from 0; keyText depends on this
// for the second key.
QList<Row> rows(const ChangeoverContext &ctx, const Ticked &ticked, const SelectionInput &in)
{
    QList<Row> out;
    for (const Statement &s : detailStatements(ticked, in))
        read(ctx, s.statement, [&](IDatabaseCommand &cmd) {
            Row r;
            r.category = s.category;
            r.part = s.part;
            r.reason = Reason(cmd.ReadValue(QStringLiteral("Grund")).toInt());
            r.key = cmd.ReadValue(QStringLiteral("Schluessel")).toLongLong();
            r.key2 = cmd.ReadValue(QStringLiteral("Schluessel2"));
            r.clientNr = cmd.ReadValue(QStringLiteral("Ps_Nr"));
            r.clientName = cmd.ReadValue(QStringLiteral("Ps_KurzName")).toString();
            out.append(r);
        });
    return out;
}

// Ended is produced only for categories 2 and 4, so anything other than 2 is worded as a
// Serienauftrag. The year is read from the input, not from the row.
QString reasonText(Reason reason, int category, const SelectionInput &in)
{
    switch (reason) {
    case NotTicked: return QStringLiteral("Kategorie nicht angehakt");
    case RecycleBin: return QStringLiteral("Mandant im Papierkorb");
    case EndDate: return QStringLiteral("Mandant mit Ende-Datum");
    case Ended:
        return category == 2 ? QStringLiteral("beendet (inkl. beendeter Vorschuss-Pauschalen nicht angehakt)")
                             : QStringLiteral("beendet (inkl. beendeter Serienaufträge nicht angehakt)");
    case BeforeYear: {
        const std::optional<qint64> year = SelectionRules::yearFrom(in.jahr, kSource);
        return QStringLiteral("vor dem Auftragsjahr ") + (year ? QString::number(*year) : QString());
    }
    case WithoutCalculation: return QStringLiteral("ohne Berechnung");
    case NeverInvoiced: return QStringLiteral("nie fakturiert");
    }
    // Reached only by a value outside the enum, which is possible because the reason is cast from
    // a number in a result; it is then shown as that number.
    return QString::number(int(reason));
}

// Keys are written without digit grouping, unlike the counts, since they are identifiers.
QString keyText(const Row &row)
{
    const QString key = QString::number(row.key);
    return row.key2.isNull() ? key : key + QStringLiteral(" / ") + row.key2.toString();
}

// The text follows category and part, whatever the order of the counts; within a part the reasons
// keep the order of the list. For 4 customers and 1 mandate, both unticked, it reads "4 Kunden (4
// Kategorie nicht angehakt), 1 Bankkontomandat (1 Kategorie nicht angehakt)" after the opening
// words.
QString line(const QList<Count> &counts, qint64 officeNr, const SelectionInput &in)
{
    QStringList parts;
    for (int c = 0; c < ChangeoverCategories::Count; ++c) {
        for (int p = 0; p < ChangeoverCategories::partCount(c); ++p) {
            qint64 total = 0;
            QStringList why;
            for (const Count &k : counts) {
                if (k.category != c || k.part != p || k.rows == 0)
                    continue;
                total += k.rows;
                why << n(k.rows) + QLatin1Char(' ') + reasonText(k.reason, c, in);
            }
            // A part without remaining rows is left out entirely, so parts stays empty exactly
            // when nothing remains, which the closing sentence tests.
            if (total > 0)
                parts << countNoun(c, p, total) + QStringLiteral(" (") + why.join(QStringLiteral(", "))
                             + QLatin1Char(')');
        }
    }
    if (parts.isEmpty())
        return QStringLiteral("Bei Kanzlei Nr. %1 bleibt nichts zurück.").arg(officeNr);
    return QStringLiteral("Es bleiben bei Kanzlei Nr. %1: ").arg(officeNr) + parts.join(QStringLiteral(", "));
}

} // namespace RunImpact
