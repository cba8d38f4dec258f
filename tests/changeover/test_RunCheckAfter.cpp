// The check after a run on the real database: a whole run checks "in Ordnung"; each rule broken
// once by hand after the run is named with its table and key; an undone run and one that did not
// end are not checked and say so.
#include "ScriptedRun.h"
#include "changeover/RunCheckAfter.h"
#include "changeover/RunJournalStatements.h"
#include "errors/ComponentFactory.h"
#include "suite/Clock.h"
#include "support/RecordingReporter.h"
#include "support/TestDatabase.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

namespace {

using Key = std::tuple<int, QString, QString>; // rule, table, key

// An order the run moved that has no service agreement (or one that has).
int movedOrder(TestDatabase &db, bool withAgreement)
{
    return db
        .scalar(QStringLiteral("SELECT min(j.schluessel) FROM dbo.tumstellungzeile j WHERE j.laufid = 1 AND "
                               "j.tabelle = 'tAuftrag' AND %1 EXISTS (SELECT 1 FROM dbo.tservicevereinbarung v WHERE "
                               "v.flauftrag = j.schluessel)")
                    .arg(withAgreement ? "" : "NOT"))
        .toInt();
}

class RunCheckAfterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingReporter::install();
        Clock::setSource([] { return QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15)); });
        db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now()");
    }
    void TearDown() override
    {
        ComponentFactory<ICAuftragCPM>::setCreator({});
        Clock::setSource({});
    }

    // A run 1 → 2 of these categories on the seed data, ended standing orders included unless
    // told otherwise, its protocol kept for the check.
    void runAll(QList<int> categories = {0, 1, 2, 3, 4, 5, 6}, bool withEnded = true)
    {
        ScriptedRun r;
        r.s.categories = std::move(categories);
        r.s.input = [withEnded] {
            SelectionInput in = seedInput();
            in.chkInklbeendVP = withEnded ? 1 : 0;
            in.chkInklBeendSA = withEnded ? 1 : 0;
            return in;
        };
        r.s.protokoll = QStringLiteral("lauf.log");
        r.ui.answers = {RunUi::Yes, RunUi::No};
        r.action(OnError::Report);
        for (const RecordedEntry &e : r.entries) {
            ProtocolEntry p;
            p.kind = e.kind;
            p.texts = QStringList{e.proc, e.msg, {}, {}, {}, {}, {}};
            protocol.append(p);
        }
    }
    RunCheckResult check(qint32 runId = 1)
    {
        h.entries.clear();
        return RunCheckAfter(h.ctx,
                             [this](const QString &name) -> std::optional<QList<ProtocolEntry>> {
                                 if (name != QLatin1String("lauf.log") || protocolMissing)
                                     return std::nullopt;
                                 return protocol;
                             })
            .check(runId);
    }
    static std::set<Key> keys(const RunCheckResult &r)
    {
        std::set<Key> out;
        for (const RunCheckDeviation &d : r.deviations)
            out.insert(Key{d.rule, d.table, d.key});
        return out;
    }
    static QString texts(const RunCheckResult &r)
    {
        QStringList out;
        for (const RunCheckDeviation &d : r.deviations)
            out << d.text;
        return out.join('\n');
    }

    TestDatabase db;
    ChangeoverHarness h;
    QList<ProtocolEntry> protocol;
    bool protocolMissing = false;
};

TEST_F(RunCheckAfterTest, AWholeRunIsInOrdnungAndEveryStatementOfTheCheckIsInTheProtocolFirst)
{
    runAll();
    ASSERT_EQ(db.scalar("SELECT zustand FROM dbo.tumstellunglauf WHERE laufid = 1").toInt(),
              int(RunJournalStatements::Finished));
    const RunCheckResult r = check();
    EXPECT_EQ(r.status, RunCheckResult::InOrdnung) << texts(r).toStdString();
    ASSERT_FALSE(h.entries.isEmpty());
    for (const RecordedEntry &e : h.entries)
        EXPECT_EQ(e.proc, RunCheckAfter::CheckProc) << e.msg.toStdString();
    EXPECT_EQ(RunCheckAfter::protocolLines(r),
              (QList<RunCheckAfter::Line>{{3, "Nachprüfung der Umstellung Nr. 1: in Ordnung."}}));
}

// Each case breaks one rule once after a whole run and answers what the check must name.
struct BrokenRule {
    const char *name;
    std::function<std::set<Key>(TestDatabase &)> breakIt;
};

const BrokenRule kBrokenRules[] = {
    {"OrderChangedAfterTheRun",
     [](TestDatabase &db) {
         const int id = movedOrder(db, false);
         db.exec(QStringLiteral("UPDATE dbo.tauftrag SET flkanzlei = 3 WHERE idauftrag = %1").arg(id));
         return std::set<Key>{{1, "tAuftrag", QStringLiteral("idAuftrag %1").arg(id)}};
     }},
    {"ClientPutBackAtTheSourceOffice",
     [](TestDatabase &db) {
         const int id =
             db.scalar("SELECT min(schluessel) FROM dbo.tumstellungzeile WHERE laufid = 1 AND tabelle = 'Person_v4'")
                 .toInt();
         db.exec(QStringLiteral("UPDATE dbo.person_v4 SET flzustkanzlei = 1 WHERE ps_id = %1").arg(id));
         const QString key = QStringLiteral("Ps_Id %1").arg(id);
         return std::set<Key>{{1, "Person_v4", key}, {2, "Person_v4", key}};
     }},
    {"ClientMissingFromThePortalOutbox",
     [](TestDatabase &db) {
         const int nr = db.scalar("SELECT min(ps_nr) FROM dbo.tportalausgang").toInt();
         db.exec(QStringLiteral("DELETE FROM dbo.tportalausgang WHERE ps_nr = %1").arg(nr));
         return std::set<Key>{{3, "tPortalAusgang", QStringLiteral("Ps_Nr %1").arg(nr)}};
     }},
    {"AgreementRepointedByHand",
     [](TestDatabase &db) {
         const int order = movedOrder(db, true);
         const int id =
             db.scalar(QStringLiteral("SELECT min(id) FROM dbo.tservicevereinbarung WHERE flauftrag = %1").arg(order))
                 .toInt();
         db.exec(QStringLiteral("UPDATE dbo.tservicevereinbarung SET flkanzlei = 1 WHERE id = %1").arg(id));
         return std::set<Key>{{4, "tServicevereinbarung", QStringLiteral("Id %1").arg(id)}};
     }},
    {"StepCountDiffersFromTheProtocol",
     [](TestDatabase &db) {
         const int step =
             db.scalar("SELECT min(schritt) FROM dbo.tumstellungschritt WHERE laufid = 1 AND kategorie = 0").toInt();
         db.exec(QStringLiteral("UPDATE dbo.tumstellungschritt SET anzahl = anzahl + 1 WHERE laufid = 1 AND "
                                "schritt = %1")
                     .arg(step));
         return std::set<Key>{{5, "Person_v4", QStringLiteral("Schritt %1").arg(step)}};
     }},
    {"RunCountDiffersFromTheProtocol",
     [](TestDatabase &db) {
         db.exec("UPDATE dbo.tumstellunglauf SET anzahlauftraege = anzahlauftraege - 1 WHERE laufid = 1");
         return std::set<Key>{{5, "tUmstellungLauf", "LaufId 1"}};
     }},
};

class RunCheckBroken : public RunCheckAfterTest, public ::testing::WithParamInterface<BrokenRule> {};

TEST_P(RunCheckBroken, IsNamedWithItsTableAndKey)
{
    runAll();
    ASSERT_EQ(check().status, RunCheckResult::InOrdnung);
    const std::set<Key> expected = GetParam().breakIt(db);
    const RunCheckResult r = check();
    EXPECT_EQ(r.status, RunCheckResult::Abweichungen);
    EXPECT_EQ(keys(r), expected) << texts(r).toStdString();
    // Every deviation is a kind 2 entry of its own whose text names table and key; the summary ends them.
    const QList<RunCheckAfter::Line> lines = RunCheckAfter::protocolLines(r);
    ASSERT_EQ(lines.size(), r.deviations.size() + 1);
    for (qsizetype i = 0; i < r.deviations.size(); ++i) {
        EXPECT_EQ(lines.at(i).kind, 2);
        EXPECT_TRUE(lines.at(i).message.contains(r.deviations.at(i).table + ' ' + r.deviations.at(i).key))
            << lines.at(i).message.toStdString();
    }
    EXPECT_TRUE(lines.last().message.startsWith("Nachprüfung der Umstellung Nr. 1: "))
        << lines.last().message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Changeover, RunCheckBroken, ::testing::ValuesIn(kBrokenRules),
                         [](const ::testing::TestParamInfo<BrokenRule> &i) { return std::string(i.param.name); });

// Without "inkl. beendeter Vorschuss-Pauschalen" the ended standing order 1003 stays at office 1,
// but the responsibilities per order type collect it for the synchronisation, which re-points its
// service agreement to office 2: the check names exactly that agreement.
TEST_F(RunCheckAfterTest, AnAgreementTheRunRepointedAwayFromItsStandingOrderIsNamed)
{
    runAll({0, 1, 2, 3, 4, 5, 6}, false);
    const RunCheckResult r = check();
    EXPECT_EQ(keys(r), (std::set<Key>{{4, "tServicevereinbarung", "Id 2"}})) << texts(r).toStdString();
    EXPECT_EQ(texts(r),
              "tServicevereinbarung Id 2 zeigt auf Kanzlei 2, ihr Dauerauftrag idDA 1003 liegt bei Kanzlei 1.");
}

// Who changed a row since: a later changeover that moved it again is named by its number.
TEST_F(RunCheckAfterTest, ARowALaterRunMovedAgainNamesThatRun)
{
    runAll();
    const int id = movedOrder(db, false);
    // Put back by hand and moved again by a second run: it holds what the first run wrote.
    db.exec(QStringLiteral("UPDATE dbo.tauftrag SET flkanzlei = 1 WHERE idauftrag = %1").arg(id));
    runAll();
    const RunCheckResult again = check(1);
    EXPECT_EQ(again.status, RunCheckResult::InOrdnung) << texts(again).toStdString();
    // Changed after that: the second run is the last the journal knows to have moved it.
    db.exec(QStringLiteral("UPDATE dbo.tauftrag SET flkanzlei = 3 WHERE idauftrag = %1").arg(id));
    const RunCheckResult r = check(1);
    EXPECT_EQ(keys(r), (std::set<Key>{{1, "tAuftrag", QStringLiteral("idAuftrag %1").arg(id)}}))
        << texts(r).toStdString();
    EXPECT_EQ(texts(r), QStringLiteral("tAuftrag idAuftrag %1 wurde danach von der Umstellung Nr. 2 wieder umgestellt "
                                       "(flKanzlei jetzt 3, von der Umstellung geschrieben 2).")
                            .arg(id));
}

TEST_F(RunCheckAfterTest, AMissingProtocolIsADeviationNotASuccess)
{
    runAll();
    protocolMissing = true;
    const RunCheckResult r = check();
    EXPECT_EQ(keys(r), (std::set<Key>{{5, "Protokoll", "lauf.log"}}));
}

// A run that did not end and a number the journal does not know are not checked; each says why,
// as a kind 1 entry.
TEST_F(RunCheckAfterTest, ARunThatDidNotEndIsNotChecked)
{
    EXPECT_EQ(check(7).status, RunCheckResult::NichtGefunden);

    // Stopped before the service agreements: the run stays "läuft".
    ComponentFactory<ICAuftragCPM>::setCreator([] { return std::unique_ptr<ICAuftragCPM>(); });
    runAll({4});
    ComponentFactory<ICAuftragCPM>::setCreator({});
    RunCheckResult r = check(1);
    EXPECT_EQ(r.status, RunCheckResult::Laeuft);
    EXPECT_EQ(RunCheckAfter::protocolLines(r),
              (QList<RunCheckAfter::Line>{{1, "Nachprüfung der Umstellung Nr. 1 nicht möglich: Die Umstellung läuft "
                                              "noch oder ist nicht zu Ende geführt."}}));
}

TEST_F(RunCheckAfterTest, AnUndoneRunIsNotChecked)
{
    runAll({5});
    {
        ScriptedRun u;
        u.ui.answers = {RunUi::Yes, RunUi::No}; // the question, no protocol
        EXPECT_TRUE(u.run.undoRun(1));
    }
    ASSERT_EQ(db.scalar("SELECT zustand FROM dbo.tumstellunglauf WHERE laufid = 1").toInt(),
              int(RunJournalStatements::Undone));
    const RunCheckResult r = check(1);
    EXPECT_EQ(r.status, RunCheckResult::Rueckgaengig);
    EXPECT_EQ(RunCheckAfter::summary(r),
              "Nachprüfung der Umstellung Nr. 1 entfällt: Die Umstellung wurde rückgängig gemacht.");
}

// The protocol names the first 1 000 deviations of a rule and table, then how many more; the
// summary counts them by rule.
TEST(RunCheckAfterLines, ManyDeviationsAreCutPerRuleAndTableAndSummedUp)
{
    RunCheckResult r;
    r.runId = 12;
    r.status = RunCheckResult::Abweichungen;
    for (int i = 0; i < 1002; ++i)
        r.deviations.append(
            RunCheckDeviation{1, "tAuftrag", QStringLiteral("idAuftrag %1").arg(i), QStringLiteral("t%1").arg(i)});
    r.deviations.append(RunCheckDeviation{3, "tPortalAusgang", "Ps_Nr 5", "p"});
    const QList<RunCheckAfter::Line> lines = RunCheckAfter::protocolLines(r);
    ASSERT_EQ(lines.size(), 1000 + 1 + 1 + 1);
    EXPECT_EQ(lines.at(999), (RunCheckAfter::Line{2, "t999"}));
    EXPECT_EQ(lines.at(1000), (RunCheckAfter::Line{2, "p"}));
    EXPECT_EQ(
        lines.at(1001),
        (RunCheckAfter::Line{2, "Nachprüfung: 2 weitere Abweichungen in tAuftrag (seit der Umstellung geändert)."}));
    EXPECT_EQ(lines.last(), (RunCheckAfter::Line{2, "Nachprüfung der Umstellung Nr. 12: 1.003 Abweichungen (1002 seit "
                                                    "der Umstellung geändert, 1 nicht im Ausgang des Online-Portals); "
                                                    "siehe Protokoll."}));
}

} // namespace
