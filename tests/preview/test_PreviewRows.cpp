// Every preview statement of every branch runs on the local database (as the program's login,
// through the connection layer and its dialect adapter), and shows the rows that its category
// holds. The expected rows come from a model of the seed data (db/README.md) and the meaning of
// each category, not from the statements.
#include "support/SeedPreviewRows.h"
#include "support/SelectionText.h"
#include "support/TestDatabase.h"

#include "db/DbConnection.h"
#include "preview/PreviewStatements.h"
#include "suite/SelectionRules.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

namespace PS = PreviewStatements;

// --- the seed, as far as the previews of office 1 care ---------------------------------------

struct Client {
    bool hasFile;      // at least one row in Akten
    bool fileOutOfBin; // at least one file not in the recycle bin
    bool ended;        // has an end date
};

const QHash<int, Client> kClients = {
    {101, {true, true, false}}, {102, {true, true, false}},   {103, {true, false, false}},
    {104, {true, true, true}},  {105, {false, false, false}}, {106, {true, true, false}},
    {107, {true, false, true}}, {108, {true, true, false}},   {301, {true, true, false}},
};

bool selected(const SelectionInput &in, int client) { return in.malManIds.contains(client); }

// Without a selection: clients in the recycle bin only with mbPapierkorb, clients with an end
// date only with mbMandantBis. The order categories look at the files: a client counts as in
// the bin unless one of its files is out of it, and a client without files is not taken.
bool takenByFiles(const SelectionInput &in, int client)
{
    if (!in.malManIds.isEmpty())
        return selected(in, client);
    const Client &c = kClients.value(client);
    return c.hasFile && (in.mbPapierkorb || c.fileOutOfBin) && (in.mbMandantBis || !c.ended);
}

// The client preview reads the register's own recycle-bin flag: set when the client has files
// and all of them are in the bin; a client without files is not in the bin.
bool takenByRegister(const SelectionInput &in, int client)
{
    if (!in.malManIds.isEmpty())
        return selected(in, client);
    const Client &c = kClients.value(client);
    const bool inBin = c.hasFile && !c.fileOutOfBin;
    return (in.mbPapierkorb || !inBin) && (in.mbMandantBis || !c.ended);
}

bool yearOk(const SelectionInput &in, int year)
{
    const int from = in.jahr.toInt();
    return from <= 0 || year >= from;
}

struct Row {
    int key; // the first column of the preview
    int client;
    int year = 0;
    bool stopped = false; // standing order with a stop date
    int berechArt = 1;
    int zustand = 20;
};

// Client register rows of office 1 (the partner 21 is no client).
const Row kCat0[] = {{101, 101}, {102, 102}, {103, 103}, {104, 104}, {105, 105}, {106, 106}, {107, 107}, {108, 108}};
// Responsibilities of office 1 per client and order type (key: the client).
const Row kCat1[] = {{101, 101}, {101, 101}, {102, 102}, {102, 102}, {103, 103}, {104, 104},
                     {105, 105}, {106, 106}, {107, 107}, {108, 108}, {301, 301}};
// One row per part of settlement kind 7 of a standing order of office 1.
const Row kCat2[] = {{1001, 101}, {1002, 101}, {1002, 101}, {1003, 102, 0, true}, {1006, 104}, {1013, 108}};
// Invoiced advances (calculation kind ending in 7, state 50, with invoice) of office 1.
const Row kCat3[] = {{5001, 101, 2024}, {5002, 101, 2024}, {5003, 102, 2000}, {5004, 102, 1999}, {5020, 108, 2024}};
// One row per plan value of a part of a kind other than 7 and 9.
const Row kCat4[] = {{1001, 101}, {1001, 101}, {1005, 103}, {1007, 105}, {1008, 106, 0, true}, {1010, 301}};
// Orders of office 1 without invoice and of a settlement kind other than 9.
const Row kCat5[] = {
    {5006, 101, 2024, false, 1, 40}, {5007, 101, 2024, false, 0, 10}, {5008, 102, 2024, false, 1, 60},
    {5010, 101, 1999, false, 1, 20}, {5011, 101, 2024, false, 1, 40}, {5012, 103, 2024, false, 1, 20},
    {5013, 104, 2024, false, 1, 20}, {5014, 105, 2024, false, 1, 20}, {5015, 301, 2024, false, 1, 40},
    {5017, 106, 2024, false, 7, 50}, {5019, 106, 2000, false, 1, 20},
};

template <size_t N> QList<int> keysWhere(const Row (&rows)[N], const std::function<bool(const Row &)> &keep)
{
    QList<int> keys;
    for (const Row &r : rows)
        if (keep(r))
            keys << r.key;
    std::sort(keys.begin(), keys.end());
    return keys;
}

QList<int> expectedRows(qint32 category, const SelectionInput &in)
{
    switch (category) {
    case PS::Mandanten: return keysWhere(kCat0, [&](const Row &r) { return takenByRegister(in, r.client); });
    case PS::AufArtZust: return keysWhere(kCat1, [&](const Row &r) { return takenByFiles(in, r.client); });
    case PS::Vorschusspauschale:
        return keysWhere(
            kCat2, [&](const Row &r) { return takenByFiles(in, r.client) && (in.chkInklbeendVP != 0 || !r.stopped); });
    case PS::FaktNichtVerrechneteVorschuesse:
        return keysWhere(kCat3, [&](const Row &r) { return takenByFiles(in, r.client) && yearOk(in, r.year); });
    case PS::SerienAuftrage:
        return keysWhere(
            kCat4, [&](const Row &r) { return takenByFiles(in, r.client) && (in.chkInklBeendSA != 0 || !r.stopped); });
    case PS::Auftrage:
        return keysWhere(kCat5, [&](const Row &r) {
            return takenByFiles(in, r.client) && yearOk(in, r.year)
                   && (in.chkInklOhneBerechnung != 0 || r.berechArt > 0)
                   && (in.chkInklNieFakturiert != 0 || r.zustand != 60);
        });
    case PS::Kunden: return {1, 2, 3}; // the customers kept under office 1, whatever the selection
    }
    return {};
}

// --- running statements -----------------------------------------------------------------------

// The first column of every row, in the order the statement gives them.
QList<int> firstColumn(const QSqlDatabase &db, const QString &tsql, QString *error = nullptr)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QList<int> keys;
    if (!q.exec(DbConnection::adapt(db, tsql))) {
        if (error)
            *error = q.lastError().text();
        return keys;
    }
    while (q.next())
        keys << q.value(0).toInt();
    if (q.lastError().isValid() && error)
        *error = q.lastError().text();
    return keys;
}

QList<int> sorted(QList<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

std::string str(const QList<int> &v)
{
    QStringList s;
    for (int i : v)
        s << QString::number(i);
    return s.join(QLatin1Char(',')).toStdString();
}

// Every combination of the window state that changes a statement.
QList<SelectionInput> inputMatrix()
{
    QList<SelectionInput> all;
    const char *idLists[] = {"", "103,105,107", "101", "104"};
    const int optionSets[][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {1, 0, 2, 0}, {0, 2, 0, 1}};
    const QVariant years[] = {2000, 0, -5, QVariant(), 2024, 1999};
    for (const char *ids : idLists)
        for (bool pb : {false, true})
            for (bool mb : {false, true})
                for (const auto &o : optionSets)
                    for (const QVariant &y : years) {
                        SelectionInput in;
                        in.mlKanzleiVon = 1;
                        in.malManIds = SelectionRules::idsFromText(QString::fromLatin1(ids), "Test");
                        in.mbPapierkorb = pb;
                        in.mbMandantBis = mb;
                        in.chkInklbeendVP = o[0];
                        in.chkInklBeendSA = o[1];
                        in.chkInklOhneBerechnung = o[2];
                        in.chkInklNieFakturiert = o[3];
                        in.jahr = y;
                        all << in;
                    }
    return all;
}

class PreviewRows : public ::testing::TestWithParam<qint32> {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TestDatabase>();
        s_connection = DbConnection::openDefault(QStringLiteral("PreviewRows")).connectionName();
    }
    static void TearDownTestSuite()
    {
        DbConnection::close(s_connection);
        s_db.reset();
    }
    static QSqlDatabase db() { return QSqlDatabase::database(s_connection, false); }

    static std::unique_ptr<TestDatabase> s_db;
    static QString s_connection;
};
std::unique_ptr<TestDatabase> PreviewRows::s_db;
QString PreviewRows::s_connection;

TEST_P(PreviewRows, EveryBranchRunsAndShowsWhatTheCategoryHolds)
{
    const qint32 category = GetParam();
    QHash<QString, QList<int>> ranStatements; // each distinct text runs once
    for (const SelectionInput &in : inputMatrix()) {
        SCOPED_TRACE(describeSelection(in));
        const QString sql = PS::build(category, in);
        if (!ranStatements.contains(sql)) {
            QString error;
            const QList<int> rows = firstColumn(db(), sql, &error);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\n" << sql.toStdString();
            ranStatements.insert(sql, sorted(rows));
        }
        EXPECT_EQ(str(ranStatements.value(sql)), str(expectedRows(category, in))) << sql.toStdString();
    }
    // The matrix reaches every branch of the statement, so it produces several texts.
    EXPECT_GT(ranStatements.size(), category == PS::Kunden ? 0 : 3);
}

INSTANTIATE_TEST_SUITE_P(Categories, PreviewRows, ::testing::Range(0, PS::CategoryCount),
                         [](const auto &info) { return PS::procName(info.param).toStdString(); });

// The rows documented for the preset window (source 1, nothing selected, boxes clear, 2000),
// in the order the previews give them.
TEST_F(PreviewRows, PresetWindowShowsTheDocumentedRowsInOrder)
{
    const SelectionInput in = [] {
        SelectionInput i;
        i.mlKanzleiVon = 1;
        return i;
    }();
    const auto &expected = kSeedPresetPreviewRows;
    for (qint32 category = 0; category < PS::CategoryCount; ++category) {
        const QList<int> rows = firstColumn(db(), PS::build(category, in));
        if (category == PS::Kunden)
            EXPECT_EQ(str(sorted(rows)), expected[category]);
        else
            EXPECT_EQ(str(rows), expected[category]) << PS::procName(category).toStdString();
    }
}

TEST_F(PreviewRows, OfficeWithoutDataShowsNothingAndOfficeListShowsAllOffices)
{
    SelectionInput in;
    in.mlKanzleiVon = 4;
    in.mbPapierkorb = in.mbMandantBis = true;
    in.jahr = 0;
    in.chkInklbeendVP = in.chkInklBeendSA = in.chkInklOhneBerechnung = in.chkInklNieFakturiert = 1;
    for (qint32 category = 0; category < PS::CategoryCount; ++category)
        EXPECT_TRUE(firstColumn(db(), PS::build(category, in)).isEmpty()) << PS::procName(category).toStdString();
    EXPECT_EQ(str(firstColumn(db(), PS::mShowKanzleien())), "1,2,3,4");
}

// --- the recycle-bin grouping ------------------------------------------------------------------
// The open sub-select of categories 3 and 5 ended "… = 0 or … = 1 AND Ps_Bis is null", which
// reads as "= 0 OR (= 1 AND Ps_Bis is null)": with the bin included and the end date not, a
// client with an end date and a file out of the bin slipped in.

QString ungrouped(QString sql)
{
    const QString grouped = QStringLiteral("(akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1)");
    EXPECT_TRUE(sql.contains(grouped));
    return sql.replace(grouped, QStringLiteral("akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1"));
}

SelectionInput binWithoutEndDate()
{
    SelectionInput in;
    in.mlKanzleiVon = 1;
    in.mbPapierkorb = true;
    return in;
}

TEST_F(PreviewRows, OrdersOfAClientWithEndDateStayOutWhenOnlyTheBinIsIncluded)
{
    const QString sql = PS::mShowAuftrage(binWithoutEndDate());
    const QList<int> rows = sorted(firstColumn(db(), sql));
    EXPECT_EQ(str(rows), "5006,5011,5012,5015,5017,5019"); // 5012: client 103 in the bin
    // The ungrouped text lets order 5013 of client 104 (end date 31.12.2023) in.
    EXPECT_TRUE(sorted(firstColumn(db(), ungrouped(sql))).contains(5013));
}

// The order preview joins the work-entry sums of each order: the seed's entries summed per
// order, nothing for an order without entries.
TEST_F(PreviewRows, OrderPreviewShowsTheSumsOfEachOrdersWorkEntries)
{
    SelectionInput in;
    in.mlKanzleiVon = 1;
    in.mbPapierkorb = true;
    in.mbMandantBis = true;
    in.chkInklOhneBerechnung = 1;
    in.chkInklNieFakturiert = 1;
    in.jahr = 0;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    ASSERT_TRUE(q.exec(DbConnection::adapt(db(), PS::mShowAuftrage(in)))) << q.lastError().text().toStdString();
    QHash<int, QString> sums;
    while (q.next()) {
        const auto v = [&q](const char *column) {
            const QVariant value = q.value(QString::fromLatin1(column));
            return value.isNull() ? QStringLiteral("-") : QString::number(value.toDouble(), 'f', 2);
        };
        sums.insert(q.value(0).toInt(), v("IstStunden") + "/" + v("IstKosten") + "/" + v("SollUmsatz"));
    }
    EXPECT_EQ(sums.value(5006), "2.50/100.00/250.00"); // two entries
    EXPECT_EQ(sums.value(5015), "2.00/80.00/210.00");
    EXPECT_EQ(sums.value(5019), "-/-/-"); // no entries
    const QString same = QStringLiteral(
        "SELECT count(*) FROM (SELECT flAuftrag, SUM(dwStunden) AS h, SUM(dwKosten) AS k, SUM(dwSollUmsatz) AS u, "
        "COUNT(*) AS n FROM dbo.tLeistung GROUP BY flAuftrag EXCEPT "
        "SELECT flAuftrag, pcStundenAnzahl, pcIstKosten, pcSollUmsatz, plLeistungen FROM dbo.V_QVR_KOrg_OIAuftrag_Umsatz) d");
    QSqlQuery check = DbConnection::query(db());
    ASSERT_TRUE(check.exec(same) && check.next());
    EXPECT_EQ(check.value(0).toInt(), 0) << "the view lacks or changes a group of work entries";
    ASSERT_TRUE(check.exec("SELECT count(*) FROM dbo.V_QVR_KOrg_OIAuftrag_Umsatz") && check.next());
    EXPECT_EQ(check.value(0).toInt(), 4) << "one row per order with work entries";
}

TEST(PreviewRecycleBinGrouping, InvoicedAdvancesOfAClientWithEndDateStayOutWhenOnlyTheBinIsIncluded)
{
    TestDatabase tdb;
    // An invoiced advance of client 104 (end date, its file out of the bin); the seed has none.
    tdb.exec(QStringLiteral(
        "INSERT INTO tRechnung (idRechnung, dlRechnungNr, flReKanzlei, flReMandant, ddRechnungsDatum, dwBetrag) "
        "VALUES (7901, 2024901, 1, 104, '2024-03-31', 100.00);"
        "INSERT INTO tAuftrag (idAuftrag, flKanzlei, flMandant, flMitarbeiter, flRechnung, dlAuftragArtNr, dcAuftragArt, "
        "dlAngelegenheit, dlAngelegenheitNr, dcAngelegenheit, diMonat, dlJahr, dwGebuehr, diZustand, diAbrechArt, diBerechArt) "
        "VALUES (5901, 1, 104, 11, 7901, 100, 'Finanzbuchhaltung', 11, 1, 'Laufende Buchführung', 3, 2024, 100.00, 50, 7, 7)"));
    const QString name = DbConnection::openDefault(QStringLiteral("PreviewGrouping")).connectionName();
    {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        SelectionInput in = binWithoutEndDate();
        const QString sql = PS::mShowFaktNichtVerrechneteVorschuesse(in);
        EXPECT_EQ(str(sorted(firstColumn(db, sql))), "5001,5002,5003,5020");
        EXPECT_TRUE(firstColumn(db, ungrouped(sql)).contains(5901));
        in.mbMandantBis = true;
        EXPECT_TRUE(firstColumn(db, PS::mShowFaktNichtVerrechneteVorschuesse(in)).contains(5901));
    }
    DbConnection::close(name);
}

} // namespace
