#include "ChangeoverHarness.h"
#include "changeover/ChangeoverStatements.h"
#include "changeover/ChangeoverSteps.h"
#include "suite/SelectionRules.h"
#include "support/JournalAudit.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// The rows of a category that lie with the target office: their keys (tManAufartKanzMit:
// client × 10 + order type).
const char *const kAtTarget[] = {
    "SELECT ps_id FROM person_v4 WHERE flzustkanzlei = 2",
    "SELECT flman * 10 + flaufart FROM tmanaufartkanzmit WHERE flkanz = 2",
    "SELECT idda FROM tdauerauftrag WHERE flkanz = 2",
    "SELECT idauftrag FROM tauftrag WHERE flkanzlei = 2",
    "SELECT idda FROM tdauerauftrag WHERE flkanz = 2",
    "SELECT idauftrag FROM tauftrag WHERE flkanzlei = 2",
    "SELECT kd_id FROM kunden_v4 WHERE ps_id_mandant = 2",
};

struct StepCase {
    const char *name;
    int category;
    const char *ids;
    bool papierkorb;
    bool mandantBis;
    int box; // the step's own option boxes (chkInklbeendVP/chkInklBeendSA, or both order boxes)
    int year;
    std::set<qint64> moved;
    std::vector<qint32> collected;  // sorted; for category 1 the order ids
    std::vector<qint32> collected2; // category 1: the standing-order ids
};

// Clients of source office 1 (db/README.md): 101, 102, 106 ordinary; 103 in the recycle bin;
// 104 with end date; 105 without files; 107 end date and bin; 108 one file in the bin, one not.
// 301 belongs to office 3, but its order type 200 and standing order 1010 and order 5015 lie
// with office 1.
// clang-format off
const StepCase kSteps[] = {
    // 0 "Mandantenstamm: Zust. Kanzlei (Allgemein)"
    {"Mandanten_NoFlags", 0, "", false, false, 0, 2000, {101, 102, 106, 108}, {10101, 10102, 10106, 10108}, {}},
    {"Mandanten_Bin", 0, "", true, false, 0, 2000, {101, 102, 103, 106, 108}, {10101, 10102, 10103, 10106, 10108}, {}},
    {"Mandanten_EndDate", 0, "", false, true, 0, 2000, {101, 102, 104, 106, 108}, {10101, 10102, 10104, 10106, 10108}, {}},
    {"Mandanten_BothFlags", 0, "", true, true, 0, 2000, {101, 102, 103, 104, 106, 107, 108},
     {10101, 10102, 10103, 10104, 10106, 10107, 10108}, {}},
    // Without files only when selected; another office's clients never.
    {"Mandanten_Ids", 0, "105,201,301", false, false, 0, 2000, {105}, {10105}, {}},
    // 1 "Mandantenstamm: Zust. Kanzlei (Auftragswesen)"
    {"AufArtZust_NoFlags", 1, "", false, false, 0, 2000, {1011, 1012, 1021, 1024, 1063, 1081, 3012},
     {5001, 5002, 5003, 5004, 5006, 5007, 5008, 5009, 5011, 5015, 5017, 5020},
     {1001, 1002, 1003, 1004, 1008, 1009, 1010, 1013}},
    {"AufArtZust_BothFlags", 1, "", true, true, 0, 2000, {1011, 1012, 1021, 1024, 1031, 1041, 1063, 1071, 1081, 3012}, {}, {}},
    {"AufArtZust_Ids", 1, "105", false, false, 0, 2000, {1051}, {5014}, {1007}},
    // 2 "Vorschuss-Pauschalen": standing orders with an advance part (kind 7)
    {"Vorschusspauschale_NoFlags", 2, "", false, false, 0, 2000, {1001, 1002, 1013}, {1001, 1002, 1002, 1013}, {}},
    // Recycle bin in, end date out: 1006 (client 104 with end date, file out of the bin) stays.
    {"Vorschusspauschale_BinNotEndDate", 2, "", true, false, 0, 2000, {1001, 1002, 1013}, {1001, 1002, 1002, 1013}, {}},
    {"Vorschusspauschale_EndDate", 2, "", false, true, 0, 2000, {1001, 1002, 1006, 1013}, {1001, 1002, 1002, 1006, 1013}, {}},
    {"Vorschusspauschale_InklBeendet", 2, "", false, false, 1, 2000, {1001, 1002, 1003, 1013}, {1001, 1002, 1002, 1003, 1013}, {}},
    {"Vorschusspauschale_BoxGreyed", 2, "", false, false, 2, 2000, {1001, 1002, 1003, 1013}, {1001, 1002, 1002, 1003, 1013}, {}},
    {"Vorschusspauschale_Ids", 2, "104", false, false, 0, 2000, {1006}, {1006}, {}},
    // 4 "Serienaufträge": standing orders with a part of another kind
    {"SerienAuftrage_NoFlags", 4, "", false, false, 0, 2000, {1001, 1004, 1009, 1010}, {1001, 1004, 1009, 1010}, {}},
    {"SerienAuftrage_BinNotEndDate", 4, "", true, false, 0, 2000, {1001, 1004, 1005, 1009, 1010}, {1001, 1004, 1005, 1009, 1010}, {}},
    {"SerienAuftrage_InklBeendet", 4, "", false, false, 1, 2000, {1001, 1004, 1008, 1009, 1010}, {1001, 1004, 1008, 1009, 1010}, {}},
    {"SerienAuftrage_Ids", 4, "105", false, false, 0, 2000, {1007}, {1007}, {}},
    // 3 "fakturierte, nicht verrechnete Vorschüsse": 5001 and 5020 belong to standing orders,
    // so they are moved but not collected.
    {"FaktNichtVerrechnet_Year2000", 3, "", false, false, 0, 2000, {5001, 5002, 5003, 5020}, {5002, 5003}, {}},
    {"FaktNichtVerrechnet_Year0", 3, "", false, false, 0, 0, {5001, 5002, 5003, 5004, 5020}, {5002, 5003, 5004}, {}},
    {"FaktNichtVerrechnet_Ids", 3, "102", false, false, 1, 2000, {5003}, {5003}, {}},
    // 5 "Aufträge": not invoiced; 5011 and 5012 belong to standing orders.
    {"Auftrage_BoxesClear", 5, "", false, false, 0, 2000, {5006, 5009, 5011, 5015, 5017, 5019}, {5006, 5009, 5015, 5017, 5019}, {}},
    // Recycle bin in, end date out: 5013 (client 104 with end date) stays.
    {"Auftrage_BinNotEndDate", 5, "", true, false, 0, 2000, {5006, 5009, 5011, 5012, 5015, 5017, 5019},
     {5006, 5009, 5015, 5017, 5019}, {}},
    {"Auftrage_EndDate", 5, "", false, true, 0, 2000, {5006, 5009, 5011, 5013, 5015, 5017, 5019},
     {5006, 5009, 5013, 5015, 5017, 5019}, {}},
    {"Auftrage_BoxesTickedYear0", 5, "", false, false, 1, 0, {5006, 5007, 5008, 5009, 5010, 5011, 5015, 5017, 5019},
     {5006, 5007, 5008, 5009, 5010, 5015, 5017, 5019}, {}},
    {"Auftrage_Ids", 5, "105", false, false, 0, 2000, {5014}, {5014}, {}},
    // 6 "Kundenstamm": every customer of the source office, whatever is selected.
    {"Kunden_WithSelection", 6, "201", false, false, 0, 2000, {1, 2, 3}, {}, {}},
};
// clang-format on

std::set<qint64> setOf(const QList<qint64> &v) { return {v.begin(), v.end()}; }

std::vector<qint32> sorted(const QVector<qint32> &v)
{
    std::vector<qint32> out(v.begin(), v.end());
    std::sort(out.begin(), out.end());
    return out;
}

class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, MoveTheRowsTheirSelectionNamesAndCollectTheirKeys)
{
    const StepCase &c = GetParam();
    TestDatabase db;
    ChangeoverHarness h;
    ChangeoverSteps steps(h.ctx);

    SelectionInput in = seedInput();
    in.malManIds = SelectionRules::idsFromText(QString::fromLatin1(c.ids), "Test");
    in.mbPapierkorb = c.papierkorb;
    in.mbMandantBis = c.mandantBis;
    in.chkInklbeendVP = in.chkInklBeendSA = in.chkInklOhneBerechnung = in.chkInklNieFakturiert = c.box;
    in.jahr = c.year;

    const std::set<qint64> before = setOf(db.ints(kAtTarget[c.category]));
    steps.runCategory(c.category, in);
    std::set<qint64> moved;
    for (qint64 id : setOf(db.ints(kAtTarget[c.category])))
        if (!before.count(id))
            moved.insert(id);
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(h.mlFehlerAnzahl, 0);
    EXPECT_TRUE(h.entriesOfKind(2).isEmpty());

    switch (c.category) {
    case 0: EXPECT_EQ(sorted(h.malMandantNrn), c.collected); break;
    case 1:
        if (!c.collected.empty()) {
            EXPECT_EQ(sorted(h.malAuftragIDs), c.collected);
            EXPECT_EQ(sorted(h.malDauAuftragIDs), c.collected2);
        }
        break;
    case 2:
    case 4: EXPECT_EQ(sorted(h.malDauAuftragIDs), c.collected); break;
    case 3:
    case 5: EXPECT_EQ(sorted(h.malAuftragIDs), c.collected); break;
    case 6:
        // The source office's mandates lose their validity; the others keep it.
        EXPECT_EQ(db.ints("SELECT bkm_id FROM ret_bankkontomandat WHERE ps_id_gueltig IS NULL ORDER BY 1"),
                  (QList<qint64>{1, 2, 3}));
        EXPECT_EQ(h.malMandantNrn, (QVector<qint32>{0}));
        break;
    }
}

// The same cases with the run journal on: the journal holds exactly the rows that the UPDATE
// changed (as the database's own trigger saw them) with their true values before and after, the
// step's count, and the ids its collectors gathered.
TEST_P(Steps, TheJournalHoldsExactlyTheRowsTheUpdateChanged)
{
    const StepCase &c = GetParam();
    TestDatabase db;
    JournalAudit::install(db);
    JournalAudit::insertRun(db, 7);
    ChangeoverHarness h;
    RunState run;
    run.reset(true, 7);
    h.ctx.run = &run;
    ChangeoverSteps steps(h.ctx);

    SelectionInput in = seedInput();
    in.malManIds = SelectionRules::idsFromText(QString::fromLatin1(c.ids), "Test");
    in.mbPapierkorb = c.papierkorb;
    in.mbMandantBis = c.mandantBis;
    in.chkInklbeendVP = in.chkInklBeendSA = in.chkInklOhneBerechnung = in.chkInklNieFakturiert = c.box;
    in.jahr = c.year;
    const QString before = JournalAudit::movedTablesChecksum(db);
    steps.runCategory(c.category, in);
    EXPECT_EQ(h.mlFehlerAnzahl, 0);

    const QList<JournalAudit::Row> updated = JournalAudit::updated(db);
    EXPECT_EQ(JournalAudit::journalled(db, 7), updated);
    // The rows moved are the ones the statement-matrix case names (the audit's keys, composite
    // ones as client × 10 + order type).
    std::set<qint64> changedKeys;
    for (const auto &r : updated)
        if (std::get<3>(r) != std::get<4>(r))
            changedKeys.insert(std::get<2>(r) ? std::get<1>(r) * 10 + std::get<2>(r) : std::get<1>(r));
    if (c.category != 6) {
        EXPECT_EQ(changedKeys, c.moved);
    }
    // Each UPDATE's count in the protocol is its journal count.
    qint64 counted = 0;
    for (const auto &e : h.entries)
        if (e.proc == "ExecuteSql" && e.msg.startsWith("Umstellung: "))
            counted += e.msg.section(' ', 1, 1).toLongLong();
    EXPECT_EQ(counted, updated.size());
    EXPECT_EQ(run.rowsMoved, updated.size());
    // The ids the collectors gathered are journalled with the step.
    QStringList arrays;
    for (const QVector<qint32> *a : {&h.malMandantNrn, &h.malDauAuftragIDs, &h.malAuftragIDs}) {
        QStringList ids;
        if (RunState::filled(*a))
            for (qint32 id : *a)
                ids << QString::number(id);
        arrays << ids.join(',');
    }
    const auto idsOf = [&](const char *art) {
        return db.scalar(QStringLiteral("SELECT coalesce(string_agg(werte, ',' ORDER BY schritt), '') FROM dbo.tumstellungid "
                                        "WHERE laufid = 7 AND art = '%1'")
                             .arg(QLatin1String(art)))
            .toString();
    };
    EXPECT_EQ((QStringList{idsOf("M"), idsOf("D"), idsOf("A")}), arrays);
    EXPECT_NE(JournalAudit::movedTablesChecksum(db), before);
}

INSTANTIATE_TEST_SUITE_P(Changeover, Steps, ::testing::ValuesIn(kSteps),
                         [](const auto &info) { return std::string(info.param.name); });

// Client 104 has an end date and a file out of the recycle bin. With the recycle bin included
// and the end date not, its standing order and order must stay with the source office in
// every order step; with the end date included they move. (The fixture gives 104 a standing
// order of each kind and an invoiced advance as well as an open order.)
TEST(StepsEndDate, ClientsWithAnEndDateStayWhenOnlyTheRecycleBinIsIncluded)
{
    for (bool mandantBis : {false, true}) {
        TestDatabase db;
        db.exec("INSERT INTO tDauerAuftragTeil (idDAT, flDA, diTeilNr, diAbrechArt) VALUES (10062, 1006, 2, 1)");
        db.exec("UPDATE tAuftrag SET dlObjektNr = 0 WHERE idAuftrag = 5013");
        db.exec(
            "INSERT INTO tAuftrag (idAuftrag, flKanzlei, flMandant, flRechnung, dlAuftragArtNr, dcAuftragArt, dlAngelegenheit,"
            " dlAngelegenheitNr, dcAngelegenheit, diMonat, dlJahr, diZustand, diAbrechArt, diBerechArt)"
            " SELECT 5099, 1, 104, 7001, dlAuftragArtNr, dcAuftragArt, dlAngelegenheit, dlAngelegenheitNr, dcAngelegenheit,"
            " diMonat, dlJahr, 50, 7, 7 FROM tAuftrag WHERE idAuftrag = 5013");
        ChangeoverHarness h;
        ChangeoverSteps steps(h.ctx);
        SelectionInput in = seedInput();
        in.mbPapierkorb = true;
        in.mbMandantBis = mandantBis;
        for (int category : {2, 3, 4, 5}) {
            h.redimIds();
            steps.runCategory(category, in);
            const bool standing = category == 2 || category == 4;
            const QVector<qint32> &ids = standing ? h.malDauAuftragIDs : h.malAuftragIDs;
            const qint32 id104 = category == 2 || category == 4 ? 1006 : category == 3 ? 5099 : 5013;
            EXPECT_EQ(ids.contains(id104), mandantBis) << "category " << category;
            const QString office = standing ? QString("SELECT flKanz FROM tDauerAuftrag WHERE idDA = %1").arg(id104)
                                            : QString("SELECT flKanzlei FROM tAuftrag WHERE idAuftrag = %1").arg(id104);
            EXPECT_EQ(db.scalar(office).toInt(), mandantBis ? 2 : 1) << "category " << category;
            if (standing)
                db.exec("UPDATE tDauerAuftrag SET flKanz = 1 WHERE idDA = 1006"); // for the other standing-order step
        }
        EXPECT_EQ(h.mlFehlerAnzahl, 0);
    }
}

TEST(StepsProtocol, EachStepCollectsThenLogsThenRuns)
{
    TestDatabase db;
    ChangeoverHarness h;
    ChangeoverSteps steps(h.ctx);
    const SelectionInput in = seedInput();
    for (int category = 0; category <= 6; ++category)
        steps.runCategory(category, in);

    namespace S = ChangeoverStatements;
    const auto m = S::mandanten(in);
    const auto a = S::aufArtZust(in);
    const auto v = S::vorschusspauschale(in);
    const auto f = S::faktNichtVerrechneteVorschuesse(in);
    const auto s = S::serienAuftrage(in);
    const auto o = S::auftrage(in);
    const auto k = S::kunden(in);
    const QList<RecordedEntry> expected = {
        {1, "mGetMandantNrn", m.query},
        {1, "mGetMandantNrn Mandantenstamm: Zust. Kanzlei (Allgemein)", "4 Datensätze gelesen"},
        {1, "mConvertMandanten", m.update},
        {1, "ExecuteSql", "Umstellung: 4 Datensätze umgestellt"},
        {1, "mGetAuftragIDs", a.orderQuery},
        {1, "mGetAuftragIDs Mandantenstamm: Zust. Kanzlei (Auftragswesen) (Aufträge)", "12 Datensätze gelesen"},
        {1, "mGetDauAuftragIDs", a.standingOrderQuery},
        {1, "mGetDauAuftragIDs Mandantenstamm: Zust. Kanzlei (Auftragswesen) (Vorschuss-Pauschalen + Serienaufträge)",
         "8 Datensätze gelesen"},
        {1, "mConvertAufArtZust", a.update},
        {1, "ExecuteSql", "Umstellung: 7 Datensätze umgestellt"},
        {1, "mGetDauAuftragIDs", v.query},
        {1, "mGetDauAuftragIDs Vorschuss-Pauschalen", "4 Datensätze gelesen"},
        {1, "mConvertVorschusspauschale", v.update},
        {1, "ExecuteSql", "Umstellung: 3 Datensätze umgestellt"},
        {1, "mGetAuftragIDs", f.query},
        {1, "mGetAuftragIDs fakturierte, nicht verrechnete Vorschüsse (ohne Daueraufträge)", "2 Datensätze gelesen"},
        {1, "mConvertFaktNichtVerrechneteVorschuesse", f.update},
        {1, "ExecuteSql", "Umstellung: 4 Datensätze umgestellt"},
        // Standing orders 1001 and 1002 went to office 2 in step 2 already.
        {1, "mGetDauAuftragIDs", s.query},
        {1, "mGetDauAuftragIDs Serienaufträge", "3 Datensätze gelesen"},
        {1, "mConvertSerienAuftrage", s.update},
        {1, "ExecuteSql", "Umstellung: 3 Datensätze umgestellt"},
        {1, "mGetAuftragIDs", o.query},
        {1, "mGetAuftragIDs Aufträge (ohne Daueraufträge)", "5 Datensätze gelesen"},
        {1, "mConvertAufträge", o.update},
        {1, "ExecuteSql", "Umstellung: 6 Datensätze umgestellt"},
        {1, "mConvertKunden kunden_v4", k.kunden},
        {1, "ExecuteSql", "Umstellung: 3 Datensätze umgestellt"},
        {1, "mConvertKunden REt_BankkontoMandat", k.bankkontoMandat},
        {1, "ExecuteSql", "Umstellung: 3 Datensätze umgestellt"},
    };
    EXPECT_EQ(h.entries, expected);
    // Collected in the order the steps ran, duplicates kept.
    EXPECT_EQ(h.malDauAuftragIDs.size(), 8 + 4 + 3);
    EXPECT_EQ(h.malAuftragIDs.size(), 12 + 2 + 5);
}

TEST(StepsFailures, AFailedStatementDoesNotStopTheStepButOtherErrorsGoUpWithContext)
{
    TestDatabase db;
    ChangeoverHarness h;
    ChangeoverSteps steps(h.ctx);
    SelectionInput in = seedInput();
    in.mlKanzleiAuf = 999; // no such office: every UPDATE fails on its foreign key

    steps.runCategory(6, in);
    ASSERT_EQ(h.entries.size(), 4);
    EXPECT_EQ(h.entries[1].kind, 2);
    EXPECT_EQ(h.entries[2].proc, "mConvertKunden REt_BankkontoMandat");
    EXPECT_EQ(h.entries[3], (RecordedEntry{1, "ExecuteSql", "Umstellung: 3 Datensätze umgestellt"}));
    EXPECT_EQ(h.mlFehlerAnzahl, 1);

    // A protocol entry of the step itself that fails: the step's context line and its UPDATE.
    h.failWrite = [](const RecordedEntry &e) { return e.proc == "mConvertAufträge"; };
    try {
        steps.runCategory(5, in);
        FAIL() << "no error";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), ErrNo::FileIo);
        EXPECT_TRUE(e.source().endsWith(".frmKanzleiumstellung.mConvertAuftrage")) << e.source().toStdString();
        EXPECT_TRUE(e.description().endsWith(ChangeoverStatements::auftrage(in).update));
    }
    EXPECT_EQ(db.scalar("SELECT count(*) FROM tauftrag WHERE flkanzlei = 1").toInt(), 18);

    // mConvertKunden names the statement it built last.
    h.failWrite = [](const RecordedEntry &e) { return e.proc == "mConvertKunden REt_BankkontoMandat"; };
    try {
        steps.runCategory(6, in);
        FAIL() << "no error";
    } catch (const VbError &e) {
        EXPECT_TRUE(
            e.description().endsWith("UPDATE dbo.REt_BankkontoMandat SET Ps_Id_Gueltig = NULL WHERE Ps_Id = 1"));
    }
}

} // namespace
