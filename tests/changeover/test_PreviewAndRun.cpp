// What a preview shows and what the changeover moves, from the same window state: for every
// combination of client selection, the two client boxes, the option boxes and the year, the keys
// of a category's preview are the keys its UPDATE's own selection (the one the run journal records
// and the question counts) takes, apart from the rows the question names as not in the preview and
// the clients without files that the client preview lists.
#include "changeover/ChangeoverStatements.h"
#include "changeover/RunCounts.h"
#include "changeover/RunJournalStatements.h"
#include "db/DbConnection.h"
#include "preview/PreviewStatements.h"
#include "support/SelectionText.h"
#include "support/TestDatabase.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

namespace S = ChangeoverStatements;
namespace PS = PreviewStatements;

// The UPDATE's selection of the category that the preview stands for (the customers' for the
// customer master: its mandates have no preview).
S::ChangedRows changedRows(int category, const SelectionInput &in)
{
    switch (category) {
    case 0: return S::mandanten(in).rows;
    case 1: return S::aufArtZust(in).rows;
    case 2: return S::vorschusspauschale(in).rows;
    case 3: return S::faktNichtVerrechneteVorschuesse(in).rows;
    case 4: return S::serienAuftrage(in).rows;
    case 5: return S::auftrage(in).rows;
    default: return S::kunden(in).kundenRows;
    }
}

// The first column of every row (one element per row, so duplicates count).
QList<qint64> column(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QList<qint64> out;
    if (!q.exec(DbConnection::adapt(db, sql))) {
        ADD_FAILURE() << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        return out;
    }
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

TEST(PreviewAndRun, APreviewShowsTheRowsTheRunsSelectionTakesForEveryCombination)
{
    TestDatabase seed;
    const QString name = DbConnection::openDefault(QStringLiteral("PreviewAndRun")).connectionName();
    {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        const auto rowsOf = [&db](const QString &sql) { return column(db, sql); };
        const auto scalar = [&db](const QString &sql) { return column(db, sql).value(0); };
        // 105: a client of office 1 without files. The client preview lists it (the register's own
        // recycle-bin flag is 0 without files), the run moves it only when it is chosen.
        const QSet<qint64> listedNotMoved = {105};
        const ClientIds idLists[] = {{}, {101, 105}, {103, 104, 107}, {21}};
        const int optionSets[][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {1, 0, 2, 0}, {0, 2, 0, 1}};
        const QVariant years[] = {2000, 0, QVariant(), 2024};
        int compared = 0;
        QSet<QString> seen; // each distinct pair of statements once
        for (const ClientIds &ids : idLists)
            for (int flags = 0; flags < 4; ++flags)
                for (const auto &o : optionSets)
                    for (const QVariant &year : years) {
                        SelectionInput in;
                        in.mlKanzleiVon = 1;
                        in.mlKanzleiAuf = 2;
                        in.malManIds = ids;
                        in.mbPapierkorb = flags & 1;
                        in.mbMandantBis = flags & 2;
                        in.chkInklbeendVP = o[0];
                        in.chkInklBeendSA = o[1];
                        in.chkInklOhneBerechnung = o[2];
                        in.chkInklNieFakturiert = o[3];
                        in.jahr = year;
                        for (int category = 0; category < PS::CategoryCount; ++category) {
                            SCOPED_TRACE(describeSelection(in) + " category " + std::to_string(category));
                            const QString preview = PS::build(category, in);
                            const S::ChangedRows rows = changedRows(category, in);
                            if (seen.contains(preview + QLatin1Char('\n') + rows.from))
                                continue;
                            seen.insert(preview + QLatin1Char('\n') + rows.from);
                            ++compared;

                            const QList<qint64> shown = rowsOf(preview);
                            const QList<qint64> taken =
                                rowsOf(QStringLiteral("SELECT ") + QLatin1String(rows.table->key) + rows.from);
                            const QSet<qint64> shownSet(shown.begin(), shown.end());
                            const QSet<qint64> takenSet(taken.begin(), taken.end());
                            // The count before the question is the count of this selection.
                            EXPECT_EQ(scalar(RunJournalStatements::countRows(rows)),
                                      rows.joined ? takenSet.size() : taken.size());
                            // The responsibilities per order type: one preview row per row the run moves.
                            if (category == PS::AufArtZust) {
                                QList<qint64> a = shown, b = taken;
                                std::sort(a.begin(), a.end());
                                std::sort(b.begin(), b.end());
                                EXPECT_EQ(a, b);
                            }
                            // Shown and not taken: only the client without files, in the client preview,
                            // without a choice of clients.
                            const QSet<qint64> onlyShown = shownSet - takenSet;
                            if (category == PS::Mandanten && ids.isEmpty())
                                EXPECT_TRUE((onlyShown - listedNotMoved).isEmpty()) << onlyShown.size();
                            else
                                EXPECT_TRUE(onlyShown.isEmpty()) << onlyShown.size();
                            // Taken and not shown: exactly what the question names as not in the preview.
                            qint64 hidden = 0;
                            for (const RunCounts::HiddenStatement &h : RunCounts::hiddenStatements(category, in))
                                hidden += scalar(h.statement);
                            EXPECT_EQ(qint64((takenSet - shownSet).size()), hidden);
                        }
                    }
        EXPECT_GT(compared, 100);
    }
    DbConnection::close(name);
}

} // namespace
