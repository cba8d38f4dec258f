/*
 * Checks the preview of what a changeover leaves at the source office against two independent
 * witnesses: plain SQL built by Expected, and the database after a real run of the ticked
 * categories. Each ImpactCase becomes a SelectionInput, on the seed or on a generated office, and
 * the same choice goes to Expected and to RunImpact. The expected rows and the old column values
 * have to be read before the run, because the run overwrites those columns. Rows are compared as
 * Left tuples, so the SQL, the preview and the run share one key. A last test checks the summary
 * text without a database.
 */
#include "ChangeoverHarness.h"
#include "changeover/ChangeoverSteps.h"
#include "changeover/RunImpact.h"
#include "suite/SelectionRules.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace {

// A row that stays: category, part, key, second key (0 when none), reason.
using Left = std::tuple<int, int, qint64, qint64, int>;

struct ImpactCase {
    const char *name;
    const char *ids; // seed: the chosen clients; generated office: "gen" = five of its clients and one of another
    bool papierkorb;
    bool mandantBis;
    // With 0 the box is off and the rows it names stay behind; any other value lets them move.
    int vp, sa, ohne, nie; // chkInklbeendVP, chkInklBeendSA, chkInklOhneBerechnung, chkInklNieFakturiert
    // Orders whose dljahr is below this year or NULL stay; 0 switches the year check off.
    int year;
    // Categories 0 to 6. In a category missing here the rows stay with the reason NotTicked,
    // whatever the other fields say.
    std::set<int> ticked;
};

const std::set<int> kAll{0, 1, 2, 3, 4, 5, 6};

// clang-format off
const ImpactCase kCases[] = {
    {"AllTickedBoxesClear", "", false, false, 0, 0, 0, 0, 2000, kAll},
    {"NothingTicked", "", false, false, 0, 0, 0, 0, 2000, {}},
    {"RecycleBinIncluded", "", true, false, 0, 0, 0, 0, 2010, kAll},
    {"EndDateIncludedSerienNotTicked", "", false, true, 0, 0, 0, 0, 2000, {0, 1, 2, 3, 5}},
    {"EverythingIncluded", "", true, true, 1, 2, 1, 1, 0, kAll},
    {"OnlyAdvancesAndOrders", "", false, false, 1, 0, 1, 0, 2015, {2, 3, 5}},
    {"OnlySerienNeverInvoicedIncluded", "", true, false, 0, 0, 0, 1, 2010, {4, 5}},
    {"ChosenClients", "ids", false, false, 0, 0, 0, 0, 2010, {0, 2, 5}},
};
// clang-format on

// What stays, written from the tables' data in plain SQL: the rows a category's UPDATE could take
// for these clients, with the first reason that keeps each at the source office.
class Expected {
public:
    Expected(const ImpactCase &c, qint64 source, const QString &ids) : m_c(c), m_src(QString::number(source)), m_ids(ids)
    {
    }

    // category, part, key, key2, reason (NULL: the row moves), the row's changed column
    QString query(int category, int part, const std::set<int> &ticked) const
    {
        const QString t1 = QString::number(m_c.year);
        // Stands in for the reason when no condition can apply; the cast gives the column a type,
        // and the test reads NULL as "moves".
        const QString noReasonNull = QStringLiteral("CAST(NULL AS integer)");
        QString table, key = QStringLiteral("NULL::integer"), key2 = QStringLiteral("NULL::integer"), column, where,
                                client;
        // Reasons particular to a category. They are tested after the recycle bin and the end
        // date, so those two win when several apply.
        QList<std::pair<QString, int>> options;
        switch (category) {
        case 0:
            table = "person_v4", key = "o.ps_id", column = "o.flzustkanzlei", client = "o.ps_id";
            where = "o.flzustkanzlei = " + m_src;
            break;
        case 1:
            table = "tmanaufartkanzmit", key = "o.flman", key2 = "o.flaufart", column = "o.flkanz", client = "o.flman";
            where = "o.flkanz = " + m_src;
            break;
        case 2:
        case 4: {
            table = "tdauerauftrag", key = "o.idda", column = "o.flkanz", client = "o.flman";
            // Both categories read tdauerauftrag and differ only in the parts they look for, so an
            // order with parts of both kinds belongs to both.
            const bool vp = category == 2;
            where = "o.flkanz = " + m_src + " AND " + part7(vp);
            if ((vp ? m_c.vp : m_c.sa) == 0)
                options.append({"o.ddtstop IS NOT NULL", RunImpact::Ended});
            // the other standing-order category moves it
            const int other = vp ? 4 : 2;
            // An order with both kinds of parts stays only if the other category leaves it too.
            // With {4, 5} ticked and sa = 0, such an order without a stop date, of a client
            // without an end date, is moved by category 4 and so is not listed under 2. With a
            // stop date it stays and appears twice: NotTicked under 2, Ended under 4.
            if (ticked.count(other)) {
                QString moves = part7(!vp) + " AND NOT (" + binLeft("o.flman") + ") AND NOT (" + endLeft("o.flman") + ")";
                if ((vp ? m_c.sa : m_c.vp) == 0)
                    moves += " AND o.ddtstop IS NULL";
                where += " AND NOT (" + moves + ")";
            }
            break;
        }
        case 3:
        case 5:
            // The two order categories cannot overlap: 3 needs flrechnung set, 5 needs it NULL.
            // The remainder test accepts 7, 17, 27 and so on.
            table = "tauftrag", key = "o.idauftrag", column = "o.flkanzlei", client = "o.flmandant";
            where = "o.flkanzlei = " + m_src
                    + (category == 3 ? " AND o.flrechnung IS NOT NULL AND o.diberechart % 10 = 7 AND o.dizustand = 50"
                                     : " AND o.flrechnung IS NULL");
            // The coalesce makes a NULL year count as too early. For 2010, an order of 2009 or
            // without a year stays, one of 2010 passes.
            if (m_c.year > 0)
                options.append({"NOT coalesce(o.dljahr >= " + t1 + ", false)", RunImpact::BeforeYear});
            if (category == 5 && m_c.ohne == 0)
                options.append({"NOT coalesce(o.diberechart > 0, false)", RunImpact::WithoutCalculation});
            // A NULL dizustand stays just like 60, because the comparison with NULL falls back to
            // false.
            if (category == 5 && m_c.nie == 0)
                options.append({"NOT coalesce(o.dizustand <> 60, false)", RunImpact::NeverInvoiced});
            break;
        case 6:
            // No client is set for this category, so neither the client filter nor the client
            // reasons apply: its rows stay only when it is not ticked. Part 1 selects by ps_id but
            // reports ps_id_gueltig, so its rows are still found after the run has changed them.
            if (part == 0)
                table = "kunden_v4", key = "o.kd_id", column = "o.ps_id_mandant", where = "o.ps_id_mandant = " + m_src;
            else
                table = "ret_bankkontomandat", key = "o.bkm_id", column = "o.ps_id_gueltig", where = "o.ps_id = " + m_src;
            break;
        }
        QList<std::pair<QString, int>> reasons;
        if (!client.isEmpty()) {
            where += " AND " + clientTaken(client);
            reasons.append({binLeft(client), RunImpact::RecycleBin});
            reasons.append({endLeft(client), RunImpact::EndDate});
        }
        reasons.append(options);
        QString reason;
        // Passing an empty set therefore returns every candidate row of the category, which the
        // test uses to build its universe.
        if (!ticked.count(category)) {
            reason = QString::number(RunImpact::NotTicked);
        } else {
            // CASE takes the first true branch, so list order is priority: an order of 2009 in
            // state 60 is reported as BeforeYear alone when the year is 2010. Conditions that are
            // exactly the text FALSE are dropped, so binLeft and endLeft must keep that spelling.
            for (const auto &[cond, r] : reasons)
                if (cond != "FALSE")
                    reason += " WHEN " + cond + " THEN " + QString::number(r);
            // A CASE without a WHEN would be a syntax error, hence the typed NULL.
            reason = reason.isEmpty() ? noReasonNull : "CASE" + reason + " END";
        }
        // The column order is a contract with the test, which reads the reason at index 4 and the
        // changed column at index 5.
        return QString("SELECT %1, %2, %3, coalesce(%4, 0), %5, %6 FROM dbo.%7 o WHERE %8")
            .arg(category)
            .arg(part)
            .arg(key, key2, reason, column, table, where);
    }

private:
    QString part7(bool seven) const
    {
        // A part whose diabrechart is NULL matches neither comparison and puts its order in
        // neither category.
        return QString("EXISTS (SELECT 1 FROM dbo.tdauerauftragteil p WHERE p.flda = o.idda AND p.diabrechart %1 7)")
            .arg(seven ? QStringLiteral("=") : QStringLiteral("<>"));
    }
    QString clientTaken(const QString &client) const
    {
        // Chosen clients are taken as they are, even without a file. Otherwise a client needs at
        // least one file marked 0 or 1, and one without stays out of the result altogether.
        if (!m_ids.isEmpty())
            return client + " IN (" + m_ids + ")";
        return "EXISTS (SELECT 1 FROM dbo.akten a WHERE a.ps_id = " + client + " AND a.akt_papierkorb IN (0, 1))";
    }
    QString binLeft(const QString &client) const
    {
        if (!m_ids.isEmpty() || m_c.papierkorb)
            return "FALSE";
        // One file outside the recycle bin is enough for the client to move; only clients with no
        // such file are held back.
        return "NOT EXISTS (SELECT 1 FROM dbo.akten a WHERE a.ps_id = " + client + " AND a.akt_papierkorb = 0)";
    }
    QString endLeft(const QString &client) const
    {
        if (!m_ids.isEmpty() || m_c.mandantBis)
            return "FALSE";
        return "EXISTS (SELECT 1 FROM dbo.person_v4 c WHERE c.ps_id = " + client + " AND c.ps_bis IS NOT NULL)";
    }

    // Held by reference, so the case must outlive this object.
    const ImpactCase &m_c;
    QString m_src;
    QString m_ids;
};

// Category 6 changes two tables, each checked as a part of its own.
QList<int> partsOf(int category) { return category == 6 ? QList<int>{0, 1} : QList<int>{0}; }

class ImpactTest : public ::testing::TestWithParam<std::tuple<ImpactCase, bool>> {};

// On the seed and on a generated office: the counts and the rows equal what the plain queries
// find, the rows add up to the counts, every statement is in the protocol, and a run of the ticked
// categories afterwards leaves exactly the listed rows at the source office.
TEST_P(ImpactTest, CountsRowsAndTheRunAgree)
{
    const auto &[c, generated] = GetParam();
    TestDatabase db;
    SelectionInput in = seedInput();
    QString ids;
    if (generated) {
        const QList<qint64> offices = db.ints("SELECT * FROM dbo.vk_generate(2, 200, 2000, 200)");
        ASSERT_EQ(offices.size(), 2);
        in.mlKanzleiVon = qint32(offices.at(0));
        in.mlKanzleiAuf = qint32(offices.at(1));
        // Only whether the text is empty matters here; the real ids are looked up, as the
        // generated ones are not known beforehand.
        if (*c.ids) {
            QStringList chosen;
            for (qint64 id : db.ints(QString("SELECT ps_id FROM dbo.person_v4 WHERE flzustkanzlei = %1 AND ps_art = 4 "
                                             "ORDER BY ps_id LIMIT 5")
                                         .arg(in.mlKanzleiVon)))
                chosen << QString::number(id);
            // Adds a client of the target office, so the list also holds one that does not belong
            // to the source office.
            chosen << QString::number(
                db.ints(QString("SELECT MIN(ps_id) FROM dbo.person_v4 WHERE flzustkanzlei = %1 AND ps_art = 4")
                            .arg(in.mlKanzleiAuf))
                    .value(0));
            ids = chosen.join(',');
        }
    } else if (*c.ids) {
        // 105 has no file, 104 an end date, 301 belongs to office 3 but has rows at office 1
        ids = "101,104,105,301";
    }
    in.malManIds = SelectionRules::idsFromText(ids, "Test");
    in.mbPapierkorb = c.papierkorb;
    in.mbMandantBis = c.mandantBis;
    in.chkInklbeendVP = c.vp;
    in.chkInklBeendSA = c.sa;
    in.chkInklOhneBerechnung = c.ohne;
    in.chkInklNieFakturiert = c.nie;
    in.jahr = c.year;
    const RunImpact::Ticked ticked(c.ticked.begin(), c.ticked.end());

    const Expected expected(c, in.mlKanzleiVon, ids);
    // A multiset, so that a row reported twice makes the comparison fail instead of collapsing
    // into one.
    std::multiset<Left> want;
    std::map<Left, QVariant> universe; // reason 0; the changed column before the run
    for (int category = 0; category < 7; ++category) {
        for (int part : partsOf(category)) {
            for (const QVariantList &r : db.rows(expected.query(category, part, c.ticked)))
                if (!r.at(4).isNull())
                    want.insert({r.at(0).toInt(), r.at(1).toInt(), r.at(2).toLongLong(), r.at(3).toLongLong(),
                                 r.at(4).toInt()});
            // The empty set lists all candidates, moved or not, with the reason set to 0 so that
            // the keys can be found again after the run.
            for (const QVariantList &r : db.rows(expected.query(category, part, {})))
                universe[{r.at(0).toInt(), r.at(1).toInt(), r.at(2).toLongLong(), r.at(3).toLongLong(), 0}] = r.at(5);
        }
    }

    ChangeoverHarness h;
    // The counts must come before the rows: the protocol is compared below in exactly this order.
    const QList<RunImpact::Count> counts = RunImpact::count(h.ctx, ticked, in);
    const QList<RunImpact::Row> rows = RunImpact::rows(h.ctx, ticked, in);

    std::multiset<Left> got;
    for (const RunImpact::Row &r : rows)
        got.insert({r.category, r.part, r.key, r.key2.isNull() ? 0 : r.key2.toLongLong(), int(r.reason)});
    EXPECT_EQ(got, want);

    std::map<std::tuple<int, int, int>, qint64> fromCounts, fromRows;
    // Even a count of zero rows creates a map entry, which fromRows would lack, so this also
    // requires that no empty counts are returned.
    for (const RunImpact::Count &k : counts)
        fromCounts[{k.category, k.part, int(k.reason)}] += k.rows;
    for (const Left &l : want)
        ++fromRows[{std::get<0>(l), std::get<1>(l), std::get<4>(l)}];
    EXPECT_EQ(fromCounts, fromRows);

    QStringList sent;
    for (const RecordedEntry &e : h.entries) {
        EXPECT_EQ(e.kind, 1);
        EXPECT_EQ(e.proc, "Auswirkung");
        sent << e.msg;
    }
    QStringList built;
    for (const RunImpact::Statement &s : RunImpact::countStatements(ticked, in))
        built << s.statement;
    for (const RunImpact::Statement &s : RunImpact::detailStatements(ticked, in))
        built << s.statement;
    EXPECT_EQ(sent, built);

    // The run: the rows of the universe whose changed column still holds its value before.
    ChangeoverHarness run;
    ChangeoverSteps steps(run.ctx);
    run.redimIds();
    // The set iterates in ascending order, so the categories run by number however the case lists
    // them.
    for (int category : c.ticked)
        steps.runCategory(category, in);
    EXPECT_EQ(run.mlFehlerAnzahl, 0);
    std::multiset<Left> stayed, listed;
    // Leaves out mandates whose validity reference was NULL before the run, since the loop below
    // skips them as well; the reason becomes 0 to match the universe's keys.
    for (const Left &l : got)
        if (std::get<0>(l) != 6 || std::get<1>(l) != 1 || !universe.at({std::get<0>(l), 1, std::get<2>(l), 0, 0}).isNull())
            listed.insert({std::get<0>(l), std::get<1>(l), std::get<2>(l), std::get<3>(l), 0});
    for (int category = 0; category < 7; ++category) {
        for (int part : partsOf(category)) {
            // Rows that went to the other office mostly drop out of this query by its office
            // filter. Mandates do not, so the value has to be compared too.
            for (const QVariantList &r : db.rows(expected.query(category, part, {}))) {
                const Left k{r.at(0).toInt(), r.at(1).toInt(), r.at(2).toLongLong(), r.at(3).toLongLong(), 0};
                const QVariant before = universe.at(k);
                // a mandate without a validity reference cannot show whether the run touched it
                if (category == 6 && part == 1 && before.isNull())
                    continue;
                if (r.at(5) == before)
                    stayed.insert(k);
            }
        }
    }
    EXPECT_EQ(stayed, listed);
}

// Eight cases on two kinds of data give 16 tests; the suffix keeps the two runs of a case apart by
// name.
INSTANTIATE_TEST_SUITE_P(Changeover, ImpactTest, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "_Generated" : "_Seed");
                         });

TEST(ImpactText, SummaryNamesEachCategoryWithItsReasons)
{
    SelectionInput in = seedInput();
    in.jahr = 2010;
    using R = RunImpact::Reason;
    // Deliberately unsorted and with a zero count: the line orders by category, adds up the
    // reasons (2 + 1 = 3 Aufträge), omits the zero entry and groups 1200 as 1.200.
    const QList<RunImpact::Count> counts{{5, 0, R::BeforeYear, 2}, {5, 0, R::NeverInvoiced, 1},
                                         {0, 0, R::RecycleBin, 1},  {6, 1, R::NotTicked, 1200},
                                         {4, 0, R::Ended, 1},       {2, 0, R::Ended, 0}};
    EXPECT_EQ(RunImpact::line(counts, 1, in),
              "Es bleiben bei Kanzlei Nr. 1: 1 Mandant (1 Mandant im Papierkorb), 1 Serienauftrag (1 beendet (inkl. "
              "beendeter Serienaufträge nicht angehakt)), 3 Aufträge (2 vor dem Auftragsjahr 2010, 1 nie fakturiert), "
              "1.200 Bankkontomandate (1.200 Kategorie nicht angehakt)");
    // With no counts the text is a sentence of its own rather than an empty list.
    EXPECT_EQ(RunImpact::line({}, 7, in), "Bei Kanzlei Nr. 7 bleibt nichts zurück.");

    RunImpact::Row pair;
    pair.key = 101;
    pair.key2 = 2;
    EXPECT_EQ(RunImpact::keyText(pair), "101 / 2");
}

} // namespace
