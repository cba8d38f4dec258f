#include "ChangeoverHarness.h"
#include "changeover/StatementRunner.h"
#include "db/DatabaseCommand.h"
#include "errors/ComponentFactory.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

const QString kUmstellung0 = QStringLiteral("Umstellung: 0 Datensätze umgestellt");

class StatementRunnerTest : public ::testing::Test {
protected:
    void TearDown() override { ComponentFactory<IDatabaseCommand>::setCreator({}); }

    TestDatabase db;
    ChangeoverHarness h;
    StatementRunner runner{h.ctx};
};

TEST_F(StatementRunnerTest, ExecuteSqlLogsTheRowCountAndReturnsIt)
{
    EXPECT_EQ(runner.ExecuteSql("Update kunden_v4 set ps_id_mandant = 2 where ps_id_mandant = 1"), 3);
    EXPECT_EQ(runner.ExecuteSql("Update kunden_v4 set ps_id_mandant = 2 where ps_id_mandant = 4"), 0);
    EXPECT_EQ(h.entries, (QList<RecordedEntry>{{1, "ExecuteSql", "Umstellung: 3 Datensätze umgestellt"},
                                               {1, "ExecuteSql", kUmstellung0}}));
    EXPECT_EQ(h.mlFehlerAnzahl, 0);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM kunden_v4 WHERE ps_id_mandant = 2").toInt(), 4);
}

TEST_F(StatementRunnerTest, AFailingUpdateIsOneProblemAndTheNextStatementStillRuns)
{
    h.mlFehlerAnzahl = 4; // problems of an earlier run are kept
    // Office 999 does not exist: the foreign key refuses the UPDATE.
    EXPECT_EQ(runner.ExecuteSql("Update kunden_v4 set ps_id_mandant = 999 where ps_id_mandant = 1"), 0);
    ASSERT_EQ(h.entries.size(), 1);
    EXPECT_EQ(h.entries[0].kind, 2);
    EXPECT_EQ(h.entries[0].proc, "ExecuteSql");
    EXPECT_TRUE(h.entries[0].msg.startsWith("Fehler: ")) << h.entries[0].msg.toStdString();
    // A broken foreign key: PostgreSQL's SQLSTATE, SQL Server's error number.
    EXPECT_TRUE(h.entries[0].msg.contains(TestDatabase::tds() ? "547" : "23503")) << h.entries[0].msg.toStdString();
    EXPECT_EQ(h.mlFehlerAnzahl, 5);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM kunden_v4 WHERE ps_id_mandant = 1").toInt(), 3);

    EXPECT_EQ(runner.ExecuteSql("Update kunden_v4 set ps_id_mandant = 2 where ps_id_mandant = 1"), 3);
    EXPECT_EQ(h.entries.last().kind, 1);
}

TEST_F(StatementRunnerTest, AFailedEntryOfTheNormalCourseIsAbsorbedLikeAFailedStatement)
{
    // The statement ran and stays; its count entry could not be written.
    h.failWrite = [](const RecordedEntry &e) { return e.kind == 1; };
    EXPECT_EQ(runner.ExecuteSql("Update kunden_v4 set ps_id_mandant = 2 where ps_id_mandant = 1"), 0);
    ASSERT_EQ(h.entries.size(), 1);
    EXPECT_EQ(h.entries[0], (RecordedEntry{2, "ExecuteSql", "Fehler: 75 Protokoll nicht schreibbar"}));
    EXPECT_EQ(h.mlFehlerAnzahl, 1);

    // When not even the problem can be written, the error goes to the caller.
    h.failWrite = [](const RecordedEntry &) { return true; };
    EXPECT_THROW(runner.ExecuteSql("Update kunden_v4 set ps_id_mandant = 2 where ps_id_mandant = 3"), VbError);
    EXPECT_THROW(runner.mGetAuftragIDs("SELECT 5 AS idAuftrag", 5), VbError);
}

TEST_F(StatementRunnerTest, CollectorsFillAppendAndTreatASingleZeroAsEmpty)
{
    // Three rows into an empty array: indexes 0 to 2.
    runner.mGetDauAuftragIDs("SELECT idDA FROM tDauerAuftrag WHERE idDA IN (1001, 1002, 1003) ORDER BY idDA", 2);
    EXPECT_EQ(h.malDauAuftragIDs, (QVector<qint32>{1001, 1002, 1003}));
    // Two more rows are appended at 3 and 4.
    runner.mGetDauAuftragIDs("SELECT idDA FROM tDauerAuftrag WHERE idDA IN (1002, 1013) ORDER BY idDA", 4);
    EXPECT_EQ(h.malDauAuftragIDs, (QVector<qint32>{1001, 1002, 1003, 1002, 1013}));
    // No rows: untouched, and still the two entries.
    runner.mGetDauAuftragIDs("SELECT idDA FROM tDauerAuftrag WHERE idDA < 0", 1);
    EXPECT_EQ(h.malDauAuftragIDs.size(), 5);

    EXPECT_EQ(h.entries.size(), 6);
    EXPECT_EQ(h.entries[1], (RecordedEntry{1, "mGetDauAuftragIDs Vorschuss-Pauschalen", "3 Datensätze gelesen"}));
    EXPECT_EQ(h.entries[3], (RecordedEntry{1, "mGetDauAuftragIDs Serienaufträge", "2 Datensätze gelesen"}));
    EXPECT_EQ(h.entries[4], (RecordedEntry{1, "mGetDauAuftragIDs", "SELECT idDA FROM tDauerAuftrag WHERE idDA < 0"}));
    EXPECT_EQ(
        h.entries[5],
        (RecordedEntry{
            1,
            "mGetDauAuftragIDs Mandantenstamm: Zust. Kanzlei (Auftragswesen) (Vorschuss-Pauschalen + Serienaufträge)",
            "0 Datensätze gelesen"}));

    // A collection that read a single 0 leaves an array that counts as empty.
    runner.mGetAuftragIDs("SELECT 0 AS idAuftrag", 5);
    EXPECT_EQ(h.malAuftragIDs, (QVector<qint32>{0}));
    runner.mGetAuftragIDs("SELECT idAuftrag FROM tAuftrag WHERE idAuftrag IN (5002, 5003) ORDER BY 1", 3);
    EXPECT_EQ(h.malAuftragIDs, (QVector<qint32>{5002, 5003}));
    EXPECT_EQ(h.entries.last(),
              (RecordedEntry{1, "mGetAuftragIDs fakturierte, nicht verrechnete Vorschüsse (ohne Daueraufträge)",
                             "2 Datensätze gelesen"}));
    EXPECT_EQ(h.mlFehlerAnzahl, 0);
}

TEST_F(StatementRunnerTest, CategoryTextsByCode)
{
    struct Case {
        qint32 code;
        const char *dau;
        const char *auf;
    };
    const Case cases[] = {
        {1, "mGetDauAuftragIDs Mandantenstamm: Zust. Kanzlei (Auftragswesen) (Vorschuss-Pauschalen + Serienaufträge)",
         "mGetAuftragIDs Mandantenstamm: Zust. Kanzlei (Auftragswesen) (Aufträge)"},
        {2, "mGetDauAuftragIDs Vorschuss-Pauschalen", "mGetAuftragIDs "},
        {3, "mGetDauAuftragIDs ", "mGetAuftragIDs fakturierte, nicht verrechnete Vorschüsse (ohne Daueraufträge)"},
        {4, "mGetDauAuftragIDs Serienaufträge", "mGetAuftragIDs "},
        {5, "mGetDauAuftragIDs ", "mGetAuftragIDs Aufträge (ohne Daueraufträge)"},
        {0, "mGetDauAuftragIDs ", "mGetAuftragIDs "},
        {7, "mGetDauAuftragIDs ", "mGetAuftragIDs "},
    };
    for (const Case &c : cases) {
        h.entries.clear();
        runner.mGetDauAuftragIDs("SELECT 1 AS idDA WHERE 1 = 0", c.code);
        runner.mGetAuftragIDs("SELECT 1 AS idAuftrag WHERE 1 = 0", c.code);
        ASSERT_EQ(h.entries.size(), 4);
        EXPECT_EQ(h.entries[1].proc, QString::fromUtf8(c.dau)) << c.code;
        EXPECT_EQ(h.entries[3].proc, QString::fromUtf8(c.auf)) << c.code;
    }
}

TEST_F(StatementRunnerTest, Gates)
{
    const QString mandanten = "SELECT Ps_Nr FROM dbo.Person_v4 WHERE Ps_Id IN (101, 102)";
    // Parameter 156 read as a number: below 2, or no leading number, collects and logs nothing.
    struct Case {
        const char *wert;
        bool collects;
    };
    const Case cases[] = {{"2", true}, {" 3 Portal", true}, {"12", true},  {"1", false},
                          {"", false}, {"abc2", false},     {"-2", false}, {"1.9", false}};
    for (const Case &c : cases) {
        h.entries.clear();
        h.malMandantNrn = {0};
        h.parameter156 = QString::fromUtf8(c.wert);
        runner.mGetMandantNrn(mandanten);
        EXPECT_EQ(h.malMandantNrn.size() == 2, c.collects) << c.wert;
        EXPECT_EQ(h.entries.size(), c.collects ? 2 : 0) << c.wert;
    }
    h.entries.clear();
    h.malMandantNrn = {0};
    h.parameter156 = "2";
    runner.mGetMandantNrn(mandanten);
    EXPECT_EQ(h.malMandantNrn, (QVector<qint32>{10101, 10102}));
    EXPECT_EQ(h.entries, (QList<RecordedEntry>{
                             {1, "mGetMandantNrn", mandanten},
                             {1, "mGetMandantNrn Mandantenstamm: Zust. Kanzlei (Allgemein)", "2 Datensätze gelesen"}}));

    // Office not online: the order collectors do nothing, the client numbers still come.
    h.entries.clear();
    h.malMandantNrn = {0};
    h.parameter156 = "2";
    h.mbKanzleiOnline = false;
    runner.mGetDauAuftragIDs("SELECT 1001 AS idDA", 1);
    runner.mGetAuftragIDs("SELECT 5001 AS idAuftrag", 1);
    EXPECT_TRUE(h.entries.isEmpty());
    EXPECT_EQ(h.malDauAuftragIDs, (QVector<qint32>{0}));
    EXPECT_EQ(h.malAuftragIDs, (QVector<qint32>{0}));
    runner.mGetMandantNrn(mandanten);
    EXPECT_EQ(h.malMandantNrn.size(), 2);
}

TEST_F(StatementRunnerTest, AFailedCollectionIsOneProblemAndKeepsTheArray)
{
    h.malAuftragIDs = {5001, 5002};
    runner.mGetAuftragIDs("SELECT idAuftrag FROM tGibtEsNicht", 5);
    runner.mGetAuftragIDs("SELECT idAuftrag, 1 FROM tAuftrag WHERE idAuftrag = 5003", 5);
    runner.mGetAuftragIDs("SELECT 'x' AS idAuftrag", 5); // not a number
    EXPECT_EQ(h.malAuftragIDs, (QVector<qint32>{5001, 5002, 5003, 0}));
    ASSERT_EQ(h.entries.size(), 6);
    EXPECT_EQ(h.entries[0], (RecordedEntry{1, "mGetAuftragIDs", "SELECT idAuftrag FROM tGibtEsNicht"}));
    EXPECT_EQ(h.entries[1].kind, 2);
    EXPECT_EQ(h.entries[1].proc, "mGetAuftragIDs");
    EXPECT_TRUE(h.entries[1].msg.startsWith("Fehler: ")) << h.entries[1].msg.toStdString();
    EXPECT_TRUE(h.entries[1].msg.contains("tgibtesnicht")) << h.entries[1].msg.toStdString();
    EXPECT_EQ(h.entries[3].proc, "mGetAuftragIDs Aufträge (ohne Daueraufträge)");
    EXPECT_EQ(h.entries[5], (RecordedEntry{2, "mGetAuftragIDs",
                                           "Fehler: 13 Der Wert der Spalte \"idAuftrag\" ist keine ganze Zahl."}));
    EXPECT_EQ(h.mlFehlerAnzahl, 2);

    // A database that cannot be reached: the collection fails before its statement entry.
    ComponentFactory<IDatabaseCommand>::setCreator([] {
        struct Unreachable : DatabaseCommand {
            bool Connect() override { throw VbError(ErrNo::Connection, "Datenbank nicht erreichbar"); }
        };
        return std::make_unique<Unreachable>();
    });
    h.entries.clear();
    runner.mGetMandantNrn("SELECT Ps_Nr FROM dbo.Person_v4");
    EXPECT_EQ(h.entries,
              (QList<RecordedEntry>{{2, "mGetMandantNrn", "Fehler: -2147467259 Datenbank nicht erreichbar"}}));
    EXPECT_EQ(h.mlFehlerAnzahl, 3);
}

// A component that announces fewer or more rows than it delivers; only such a component can
// show what the collector does with rows beyond the room it made.
class MiscountingCommand : public IDatabaseCommand {
public:
    MiscountingCommand(qint32 announced, QVector<qint32> rows) : m_announced(announced), m_rows(std::move(rows)) {}
    bool Connect() override { return true; }
    qint32 Execute(const QString &) override { return 0; }
    qint32 OpenResultSet(const QString &, qint32, const QString &) override { return m_announced; }
    qint32 ReadLong(const QString &, qint32) override { return m_rows.at(m_pos); }
    bool Move(qint32 code) override { return code == 3 && ++m_pos < m_rows.size(); }
    bool CloseResultSet() override { return true; }
    void Disconnect() override {}

private:
    qint32 m_announced;
    QVector<qint32> m_rows;
    qsizetype m_pos = 0;
};

TEST_F(StatementRunnerTest, RowsBeyondTheAnnouncedCountAreAFailureFewerLeaveZeros)
{
    h.malDauAuftragIDs = {7};
    ComponentFactory<IDatabaseCommand>::setCreator([] {
        return std::make_unique<MiscountingCommand>(2, QVector<qint32>{1, 2, 3});
    });
    runner.mGetDauAuftragIDs("q", 2);
    EXPECT_EQ(h.malDauAuftragIDs, (QVector<qint32>{7, 1, 2}));
    EXPECT_EQ(h.entries.last(),
              (RecordedEntry{2, "mGetDauAuftragIDs", "Fehler: 9 Index außerhalb des gültigen Bereichs"}));
    EXPECT_EQ(h.mlFehlerAnzahl, 1);

    ComponentFactory<IDatabaseCommand>::setCreator(
        [] { return std::make_unique<MiscountingCommand>(3, QVector<qint32>{4}); });
    runner.mGetDauAuftragIDs("q", 2);
    EXPECT_EQ(h.malDauAuftragIDs, (QVector<qint32>{7, 1, 2, 4, 0, 0}));
    EXPECT_EQ(h.entries.last(), (RecordedEntry{1, "mGetDauAuftragIDs Vorschuss-Pauschalen", "3 Datensätze gelesen"}));
    EXPECT_EQ(h.mlFehlerAnzahl, 1);
}

} // namespace
