// The run journal under stress and its use: concurrent writers on the same office, a count that
// does not match, a lock that is not given up, the undo of a run (also with a row changed since)
// and the completion of a run that died before its synchronisation.
#include "ChangeoverHarness.h"
#include "changeover/ChangeoverSteps.h"
#include "changeover/ChangeoverSync.h"
#include "changeover/RunCompletion.h"
#include "changeover/RunJournal.h"
#include "changeover/RunJournalStatements.h"
#include "changeover/RunSteps.h"
#include "changeover/RunUndo.h"
#include "support/JournalAudit.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <tuple>

inline void PrintTo(const RunPart &p, std::ostream *os) { *os << p.category << "/" << p.part; }

namespace {

// The sum of the counts at the front of the undo question's lines ("4 Mandanten (…)").
int previewTotal(const QStringList &lines)
{
    int n = 0;
    for (const QString &l : lines)
        n += l.section(' ', 0, 0).remove('.').toInt(); // "2.199 Aufträge"
    return n;
}

namespace RJ = RunJournalStatements;

// A run of every category on the harness with the journal on, and its synchronisation.
struct JournalledRun {
    ChangeoverHarness h;
    RunState run;

    explicit JournalledRun(const TestDatabase &db, qint32 runId, int von = 1, int auf = 2)
    {
        JournalAudit::insertRun(db, runId, von, auf);
        run.reset(true, runId);
        h.ctx.run = &run;
        in.mlKanzleiVon = von;
        in.mlKanzleiAuf = auf;
        // The run row records the choice as the window does: a completion and a repetition read it.
        db.exec(QStringLiteral("UPDATE dbo.tUmstellungLauf SET Optionen = '%1', Jahr = %2 WHERE LaufId = %3")
                    .arg(RunSteps::optionsText(in))
                    .arg(in.jahr.toInt())
                    .arg(runId));
    }
    // The categories up to the given one, as the window sends them; all of them are recorded as
    // sent, as the window does before it synchronises.
    void steps(int categories = 7)
    {
        h.redimIds();
        ChangeoverSteps steps(h.ctx);
        for (int c = 0; c < categories; ++c)
            steps.runCategory(c, in);
        if (categories == 7)
            RunJournal(h.ctx).setStepsDone(run.runId);
    }
    void sync()
    {
        ChangeoverSync sync(h.ctx);
        sync.mSendMandantenToZez();
        sync.mSendKanzleiToServiceagreements(in.mlKanzleiAuf);
    }
    SelectionInput in = seedInput();
};

QStringList kind2(const ChangeoverHarness &h)
{
    QStringList out;
    for (const auto &e : h.entriesOfKind(2))
        out << e.proc + ": " + e.msg;
    return out;
}

// The synchronisation's traces: every service agreement's office, and the client numbers handed
// to the portal (each once).
QString syncFingerprint(const TestDatabase &db)
{
    return db.scalar("SELECT string_agg(id || ':' || flkanzlei, ',' ORDER BY id) FROM dbo.tservicevereinbarung")
               .toString()
           + " | "
           + db.scalar("SELECT coalesce(string_agg(DISTINCT ps_nr::text, ','), '') FROM dbo.tportalausgang").toString();
}

class RunJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
        JournalAudit::install(db);
    }
    TestDatabase db;
};

// Another program inserts, moves and deletes orders and clients of the source office while the
// run works: whatever the UPDATEs then change, the journal holds exactly those rows with their
// true values, each step's count is its journal count, and a step that meets a concurrent change
// is sent again rather than journalling other rows than it changes.
TEST_F(RunJournalTest, WithConcurrentWritersTheJournalIsStillExactlyWhatMoved)
{
    if (TestDatabase::tds())
        GTEST_SKIP() << "the T-SQL engine takes no table lock for WITH (TABLOCK, HOLDLOCK): against a writer that "
                        "never pauses, a step's last attempts meet a conflict as its first ones did (docs/database.md)";
    const QList<qint64> offices = db.ints("SELECT * FROM dbo.vk_generate(2, 300, 3000, 300)");
    ASSERT_EQ(offices.size(), 2);
    const qint64 a = offices.at(0), b = offices.at(1);
    db.exec("ANALYZE");

    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    QString writerConnection;
    QThread *writer = QThread::create([&] {
        QSqlDatabase c;
        try {
            c = db.session(QStringLiteral("writer")); // on this thread, which the connection then belongs to
        } catch (const std::exception &) {
            return;
        }
        writerConnection = c.connectionName();
        {
            QSqlQuery q(c);
            if (!TestDatabase::tds()) // there the session names the database's schema already
                q.exec("SET search_path = dbo, public");
            const QString A = QString::number(a);
            const QStringList ops = {
                // move orders and clients out of the office and back in
                "UPDATE tauftrag SET flkanzlei = 3 WHERE idauftrag IN (SELECT idauftrag FROM tauftrag WHERE flkanzlei = "
                    + A + " ORDER BY random() LIMIT 3)",
                "UPDATE tauftrag SET flkanzlei = " + A
                    + " WHERE idauftrag IN (SELECT idauftrag FROM tauftrag WHERE flkanzlei = 3 ORDER BY random() LIMIT 3)",
                "UPDATE person_v4 SET flzustkanzlei = 3 WHERE ps_id IN (SELECT ps_id FROM person_v4 WHERE flzustkanzlei = "
                    + A + " ORDER BY random() LIMIT 2)",
                // a new order of the office, copied from one of its own
                "INSERT INTO tauftrag SELECT * FROM jsonb_populate_record(NULL::tauftrag, (SELECT to_jsonb(t) || "
                "jsonb_build_object('idauftrag', (SELECT max(idauftrag) + 1 FROM tauftrag)) FROM tauftrag t WHERE "
                "flkanzlei = "
                    + A + " LIMIT 1))",
                // an order of the office goes away
                "DELETE FROM tauftrag WHERE idauftrag IN (SELECT x.idauftrag FROM tauftrag x WHERE x.flkanzlei = " + A
                    + " AND NOT EXISTS (SELECT 1 FROM tleistung l WHERE l.flauftrag = x.idauftrag) AND NOT EXISTS "
                      "(SELECT 1 FROM tservicevereinbarung s WHERE s.flauftrag = x.idauftrag) ORDER BY random() LIMIT 1)",
                "UPDATE tdauerauftrag SET flkanz = 3 WHERE idda IN (SELECT idda FROM tdauerauftrag WHERE flkanz = " + A
                    + " ORDER BY random() LIMIT 1)",
            };
            for (int i = 0; !stop; ++i) {
                // Each change on its own; a conflict with the run's locks just fails and goes on.
                if (q.exec(ops.at(i % ops.size())))
                    ++writes;
                QThread::msleep(2);
            }
        }
        c.close();
    });
    writer->start();

    JournalledRun r(db, 9, int(a), int(b));
    r.steps();
    stop = true;
    writer->wait();
    delete writer;
    QSqlDatabase::removeDatabase(writerConnection);

    EXPECT_GT(writes.load(), 0);
    EXPECT_EQ(kind2(r.h), QStringList());
    const QList<JournalAudit::Row> updated = JournalAudit::updated(db);
    EXPECT_GT(updated.size(), 1000);
    EXPECT_EQ(JournalAudit::journalled(db, 9), updated);
    // Every step: the count in the protocol is the number of its journal rows.
    QList<qint64> protocolCounts;
    for (const auto &e : r.h.entries)
        if (e.proc == "ExecuteSql" && e.msg.startsWith("Umstellung: "))
            protocolCounts << e.msg.section(' ', 1, 1).toLongLong();
    EXPECT_EQ(protocolCounts,
              db.ints("SELECT (SELECT count(*) FROM dbo.tumstellungzeile WHERE laufid = 9 AND schritt = s) "
                      "FROM generate_series(1, 8) s ORDER BY s"));
    int repeated = 0;
    for (const auto &e : r.h.entries)
        repeated += e.msg.startsWith("Konflikt mit einer gleichzeitigen Änderung") ? 1 : 0;
    std::printf("Schreibende Sitzung: %d Änderungen; Schritte wiederholt: %d\n", writes.load(), repeated);
}

// A step whose journal count is not its UPDATE's count (here a trigger lets the UPDATE skip some
// rows) is rolled back whole: nothing moves, it is one problem, and its ids do not go to the
// synchronisation.
TEST_F(RunJournalTest, AStepWhoseCountDiffersFromItsJournalIsRolledBackAndAProblem)
{
    db.exec("CREATE FUNCTION dbo.vk_skip() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN IF OLD.idauftrag = 5006 THEN RETURN NULL; END IF; RETURN NEW; END $$");
    db.exec("CREATE TRIGGER vk_skip BEFORE UPDATE ON dbo.tauftrag FOR EACH ROW EXECUTE FUNCTION dbo.vk_skip()");
    JournalledRun r(db, 3);
    r.h.redimIds();
    const QString before = JournalAudit::movedTablesChecksum(db);
    ChangeoverSteps(r.h.ctx).runCategory(5, r.in);

    ASSERT_EQ(kind2(r.h).size(), 1);
    EXPECT_TRUE(kind2(r.h).first().startsWith("ExecuteSql: Fehler: -2147217900 Das Umstellungsjournal hält 6 Zeilen, "
                                              "die Anweisung hat 5 Zeilen geändert"))
        << kind2(r.h).first().toStdString();
    EXPECT_EQ(r.h.mlFehlerAnzahl, 1);
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellungzeile").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellungid").toInt(), 0);
    EXPECT_EQ(r.h.malAuftragIDs, QVector<qint32>{0}) << "the collected order ids went again";
    // The protocol holds the journal's statements, the rollback among them.
    bool rolledBack = false;
    for (const auto &e : r.h.entries)
        rolledBack = rolledBack || (e.proc == "Umstellungsjournal" && e.msg == "ROLLBACK TRANSACTION");
    EXPECT_TRUE(rolledBack);
}

// Rows that another program holds locked: the statement waits the set time, then fails as one
// problem with a German text that says so, instead of waiting forever; nothing of the step moves.
TEST_F(RunJournalTest, ARowLockedByAnotherProgramEndsTheStatementAfterTheSetWait)
{
    db.appendToMainIni("Sperrwartezeit=1");
    const QString before = JournalAudit::movedTablesChecksum(db);
    QSqlDatabase locker = db.session("locker");
    QSqlQuery hold(locker);
    ASSERT_TRUE(hold.exec("BEGIN"));
    ASSERT_TRUE(hold.exec(db.adminSql("SELECT 1 FROM dbo.person_v4 WHERE ps_id = 102 FOR UPDATE")));
    JournalledRun r(db, 4);
    r.h.redimIds();
    ChangeoverSteps(r.h.ctx).runCategory(0, r.in);
    hold.exec("ROLLBACK");
    hold = QSqlQuery();
    const QString lockerName = locker.connectionName();
    locker = QSqlDatabase();
    QSqlDatabase::removeDatabase(lockerName);

    ASSERT_EQ(kind2(r.h).size(), 1);
    EXPECT_TRUE(kind2(r.h).first().startsWith("ExecuteSql: Fehler: 1222 Ein anderes Programm hält die betroffenen "
                                              "Zeilen gesperrt"))
        << kind2(r.h).first().toStdString();
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
    EXPECT_EQ(r.h.malMandantNrn, QVector<qint32>{0});
}

// A run, then its undo: every moved table is as before, the clients are announced to the portal
// again and the service agreements are back with the source office; the run is marked undone.
TEST_F(RunJournalTest, AnUndoSetsEveryMovedRowBackAndSynchronisesTheWayBack)
{
    const QString before = JournalAudit::movedTablesChecksum(db);
    const QString agreementsBefore =
        db.scalar("SELECT string_agg(id || ':' || flkanzlei, ',' ORDER BY id) FROM dbo.tservicevereinbarung")
            .toString();
    JournalledRun r(db, 5);
    r.steps();
    r.sync();
    ASSERT_EQ(kind2(r.h), QStringList());
    RunJournal(r.h.ctx).end(5, RJ::Finished);
    ASSERT_NE(JournalAudit::movedTablesChecksum(db), before);
    const int batches = db.scalar("SELECT count(DISTINCT stapel) FROM dbo.tportalausgang").toInt();

    ChangeoverHarness undo;
    RunState state;
    undo.ctx.run = &state;
    const std::optional<RunInfo> run = RunJournal(undo.ctx).run(5);
    ASSERT_TRUE(run);
    RunStart op;
    op.benutzer = "test";
    op.rechner = "testrechner";
    EXPECT_TRUE(RunUndo(undo.ctx).undo(*run, op));

    EXPECT_EQ(kind2(undo), QStringList());
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
    EXPECT_EQ(db.scalar("SELECT string_agg(id || ':' || flkanzlei, ',' ORDER BY id) FROM dbo.tservicevereinbarung")
                  .toString(),
              agreementsBefore);
    EXPECT_EQ(db.scalar("SELECT count(DISTINCT stapel) FROM dbo.tportalausgang").toInt(), batches + 1);
    EXPECT_EQ(db.ints("SELECT DISTINCT ps_nr FROM dbo.tportalausgang ORDER BY 1"),
              (QList<qint64>{10101, 10102, 10106, 10108}));
    EXPECT_EQ(db.scalar("SELECT zustand FROM dbo.tumstellunglauf WHERE laufid = 5").toInt(), int(RJ::Undone));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellunglauf WHERE art = 'R' AND bezuglaufid = 5 AND zustand = 2")
                  .toInt(),
              1);
}

// The portal refuses the clients set back (the scheduler's heartbeat went stale during the undo):
// the rows are back, but the run is not marked undone and no batch went out; the refusal is a
// problem. A later undo with the scheduler back sets nothing more back and hands the clients over.
TEST_F(RunJournalTest, AnUndoWhosePortalHandoverIsRefusedStaysOpenUntilTheClientsAreHandedOver)
{
    const QString before = JournalAudit::movedTablesChecksum(db);
    JournalledRun r(db, 5);
    r.steps();
    r.sync();
    RunJournal(r.h.ctx).end(5, RJ::Finished);
    const int batches = db.scalar("SELECT count(DISTINCT stapel) FROM dbo.tportalausgang").toInt();
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() - interval '1 hour'");

    ChangeoverHarness undo;
    RunState state;
    undo.ctx.run = &state;
    std::optional<RunInfo> run = RunJournal(undo.ctx).run(5);
    ASSERT_TRUE(run);
    RunUndo refused(undo.ctx);
    EXPECT_FALSE(refused.undo(*run, RunStart()));
    EXPECT_FALSE(refused.portalTold());
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
    EXPECT_EQ(db.scalar("SELECT count(DISTINCT stapel) FROM dbo.tportalausgang").toInt(), batches);
    EXPECT_EQ(kind2(undo).filter("keine Mandanten an KORVANT Online").size(), 1) << kind2(undo).join('\n').toStdString();
    run = RunJournal(undo.ctx).run(5);
    EXPECT_NE(run->zustand, int(RJ::Undone));
    EXPECT_EQ(run->stateText(), "teilweise rückgängig gemacht");

    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now()");
    ChangeoverHarness again;
    RunState state2;
    again.ctx.run = &state2;
    RunUndo told(again.ctx);
    EXPECT_TRUE(told.undo(*run, RunStart()));
    EXPECT_TRUE(told.portalTold());
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
    EXPECT_EQ(db.scalar("SELECT count(DISTINCT stapel) FROM dbo.tportalausgang").toInt(), batches + 1);
    EXPECT_EQ(db.ints("SELECT DISTINCT ps_nr FROM dbo.tportalausgang WHERE stapel = (SELECT stapel FROM "
                      "dbo.tportalausgang ORDER BY id DESC LIMIT 1) ORDER BY 1"),
              (QList<qint64>{10101, 10102, 10106, 10108}));
    EXPECT_EQ(db.scalar("SELECT zustand FROM dbo.tumstellunglauf WHERE laufid = 5").toInt(), int(RJ::Undone));
}

// A row that changed since the run stays as it is and is named as a problem; everything else is
// set back, and the order that stayed keeps its service agreements where they are.
TEST_F(RunJournalTest, AnUndoLeavesARowChangedSinceAloneAndReportsIt)
{
    const QList<QVariantList> ordersBefore = db.rows("SELECT idauftrag, flkanzlei FROM dbo.tauftrag ORDER BY 1");
    const QString clientsBefore = db.scalar("SELECT string_agg(ps_id || ':' || coalesce(flzustkanzlei, 0), ',' "
                                            "ORDER BY ps_id) FROM dbo.person_v4")
                                      .toString();
    JournalledRun r(db, 6);
    r.steps();
    r.sync();
    ASSERT_EQ(kind2(r.h), QStringList());
    db.exec("UPDATE dbo.tauftrag SET flkanzlei = 3 WHERE idauftrag = 5006");
    db.exec("DELETE FROM dbo.ret_bankkontomandat WHERE bkm_id = 2");

    ChangeoverHarness undo;
    const std::optional<RunInfo> run = RunJournal(undo.ctx).run(6);
    ASSERT_TRUE(run);
    EXPECT_TRUE(RunUndo(undo.ctx).undo(*run, RunStart()));

    EXPECT_EQ(
        kind2(undo),
        (QStringList{"Rückgängig REt_BankkontoMandat: Nicht zurückgesetzt: REt_BankkontoMandat Bkm_Id 2 gibt es "
                     "nicht mehr.",
                     "Rückgängig tAuftrag: Nicht zurückgesetzt: tAuftrag idAuftrag 5006 wurde seit der Umstellung "
                     "geändert (flKanzlei jetzt 3, von der Umstellung geschrieben 2)."}));
    EXPECT_EQ(undo.mlFehlerAnzahl, 2);
    QList<QVariantList> ordersExpected = ordersBefore;
    for (QVariantList &o : ordersExpected)
        if (o.at(0).toInt() == 5006)
            o[1] = 3;
    EXPECT_EQ(db.rows("SELECT idauftrag, flkanzlei FROM dbo.tauftrag ORDER BY 1"), ordersExpected);
    EXPECT_EQ(db.scalar("SELECT string_agg(ps_id || ':' || coalesce(flzustkanzlei, 0), ',' ORDER BY ps_id) FROM "
                        "dbo.person_v4")
                  .toString(),
              clientsBefore);
    EXPECT_EQ(db.scalar("SELECT flkanzlei FROM dbo.tservicevereinbarung WHERE flauftrag = 5006").toInt(), 2)
        << "the order that stayed keeps its agreement with the office it is with";
}

// The undo at scale: a generated office moved and set back gives the same tables again.
TEST_F(RunJournalTest, AnUndoOfAGeneratedOfficeGivesTheSameTablesAgain)
{
    const QList<qint64> offices = db.ints("SELECT * FROM dbo.vk_generate(2, 400, 4000, 400)");
    ASSERT_EQ(offices.size(), 2);
    const QString before = JournalAudit::movedTablesChecksum(db);
    JournalledRun r(db, 8, int(offices.at(0)), int(offices.at(1)));
    r.steps();
    r.sync();
    ASSERT_EQ(kind2(r.h), QStringList());
    EXPECT_GT(db.scalar("SELECT count(*) FROM dbo.tumstellungzeile WHERE laufid = 8").toInt(), 3000);

    ChangeoverHarness undo;
    const std::optional<RunInfo> run = RunJournal(undo.ctx).run(8);
    ASSERT_TRUE(run);
    // Nothing changed since: the question announces every journalled row as set back and none as
    // staying, also the rows whose value the run wrote again unchanged (a mandate already valid
    // from the date the run writes).
    ASSERT_GT(
        db.scalar("SELECT count(*) FROM dbo.tumstellungzeile WHERE laufid = 8 AND vorher IS NOT DISTINCT FROM nachher")
            .toInt(),
        0);
    const RunUndo::Preview what = RunUndo(undo.ctx).preview(*run);
    EXPECT_EQ(previewTotal(what.setBack),
              db.scalar("SELECT count(*) FROM dbo.tumstellungzeile WHERE laufid = 8").toInt())
        << what.setBack.join(" / ").toStdString();
    EXPECT_EQ(what.kept, QStringList());
    EXPECT_TRUE(RunUndo(undo.ctx).undo(*run, RunStart()));
    EXPECT_EQ(kind2(undo), QStringList());
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
}

// A run that died after its steps, before its synchronisation: the completion sends exactly what
// the run would have sent — the portal's clients and the service agreements equal those of an
// undisturbed run of the same moves.
TEST_F(RunJournalTest, TheCompletionOfARunThatDiedSynchronisesAsTheRunWouldHave)
{
    QString undisturbed;
    {
        TestDatabase other;
        other.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
        JournalledRun r(other, 1);
        r.steps();
        r.sync();
        undisturbed = syncFingerprint(other);
    }
    JournalledRun died(db, 1);
    died.steps(); // and no synchronisation: the program ended here
    ASSERT_EQ(kind2(died.h), QStringList());
    ChangeoverHarness completion;
    const QList<RunInfo> interrupted = RunJournal(completion.ctx).interrupted();
    ASSERT_EQ(interrupted.size(), 1);
    EXPECT_EQ(interrupted.first().counts(), "4 Mandanten, 10 Aufträge, 6 Daueraufträge");
    RunState state;
    completion.ctx.run = &state;
    EXPECT_EQ(RunCompletion(completion.ctx).complete(interrupted.first(), RunStart(), QList<RunPart>(), true),
              RunCompletion::Result::Finished);

    EXPECT_EQ(syncFingerprint(db), undisturbed);
    EXPECT_TRUE(RunJournal(completion.ctx).interrupted().isEmpty());
    EXPECT_EQ(db.scalar("SELECT zustand || '/' || syncstand FROM dbo.tumstellunglauf WHERE laufid = 1").toString(),
              "2/2");
}

// A run that died amid its steps, finished without its rest: the completion synchronises what had
// moved and records the run as stopped, not as done.
TEST_F(RunJournalTest, ARunThatDiedAmidItsStepsIsFinishedAsStoppedWithoutItsRest)
{
    JournalledRun died(db, 1);
    died.steps(3);
    ChangeoverHarness completion;
    RunState state;
    completion.ctx.run = &state;
    const QList<RunInfo> interrupted = RunJournal(completion.ctx).interrupted();
    ASSERT_EQ(interrupted.size(), 1);
    EXPECT_FALSE(interrupted.first().schritteFertig);
    const QList<RunPart> rest =
        RunSteps::rest(RunSteps::outcomes(interrupted.first(), RunJournal(completion.ctx).stepRecords()));
    EXPECT_EQ(RunSteps::restCaptions(rest), "fakturierte, nicht verrechnete Vorschüsse; Serienaufträge; Aufträge; "
                                            "Kundenstamm");
    EXPECT_EQ(RunCompletion(completion.ctx).complete(interrupted.first(), RunStart(), rest, false),
              RunCompletion::Result::Cancelled);
    const std::optional<RunInfo> run = RunJournal(completion.ctx).run(1);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->zustand, RunJournalStatements::Cancelled);
    EXPECT_EQ(run->syncStand, RunJournalStatements::SyncDone);
    EXPECT_EQ(db.scalar("SELECT count(DISTINCT ps_nr) FROM dbo.tportalausgang").toInt(), 4)
        << "the clients of the first step went to the portal";
}

// Another program moves an order away after the step read its keys and before its UPDATE: the step
// reads its keys again in its transaction, so that order goes neither to the synchronisation nor
// into the journal's keys.
TEST_F(RunJournalTest, KeysThatChangedBeforeTheUpdateAreReadAgainInItsTransaction)
{
    JournalledRun r(db, 1);
    qint32 movedAway = 0;
    r.h.failWrite = [&](const RecordedEntry &e) {
        if (movedAway == 0 && e.proc.startsWith("mGetAuftragIDs ") && e.msg.endsWith("Datensätze gelesen")
            && RunState::filled(r.h.malAuftragIDs) > 0) {
            movedAway = r.h.malAuftragIDs.last();
            db.exec(QStringLiteral("UPDATE dbo.tauftrag SET flkanzlei = 3 WHERE idauftrag = %1").arg(movedAway));
        }
        return false;
    };
    r.h.redimIds();
    ChangeoverSteps(r.h.ctx).runCategory(5, r.in);
    ASSERT_NE(movedAway, 0);
    EXPECT_EQ(kind2(r.h), QStringList());
    EXPECT_FALSE(r.h.malAuftragIDs.contains(movedAway));
    EXPECT_FALSE(RunJournal(r.h.ctx).ids(1).auftragIds.contains(movedAway));
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT flkanzlei FROM dbo.tauftrag WHERE idauftrag = %1").arg(movedAway)).toInt(), 3);
    EXPECT_TRUE(std::any_of(r.h.entries.begin(), r.h.entries.end(), [](const RecordedEntry &e) {
        return e.msg.startsWith("Die Schlüssel für die Synchronisation haben sich seit dem Lesen geändert");
    }));
}

// Office 1 to 2, back to 1, and to 2 again: a row of the first run that the later ones moved holds
// what the first run wrote, yet it is theirs now. The undo of the first run sets back only the
// rows no later run moved, and names the others with the later run.
TEST_F(RunJournalTest, AnUndoLeavesRowsThatALaterChangeoverMovedAgain)
{
    for (const auto &[id, von, auf] : {std::tuple{1, 1, 2}, {2, 2, 1}, {3, 1, 2}}) {
        JournalledRun r(db, id, von, auf);
        r.steps();
        r.sync();
        ASSERT_EQ(kind2(r.h), QStringList()) << "run " << id;
        RunJournal(r.h.ctx).end(id, RJ::Finished);
    }
    const int later =
        db.scalar("SELECT count(*) FROM dbo.tumstellungzeile j WHERE laufid = 1 AND EXISTS (SELECT 1 FROM "
                  "dbo.tumstellungzeile k WHERE k.laufid > 1 AND k.tabelle = j.tabelle AND k.schluessel = "
                  "j.schluessel AND coalesce(k.schluessel2, 0) = coalesce(j.schluessel2, 0))")
            .toInt();
    ASSERT_GT(later, 0);
    QList<JournalAudit::Row> expected;
    for (const QVariantList &v :
         db.rows("SELECT lower(tabelle), schluessel, coalesce(schluessel2, 0), nachher, vorher FROM "
                 "dbo.tumstellungzeile j WHERE laufid = 1 AND NOT EXISTS (SELECT 1 FROM "
                 "dbo.tumstellungzeile k WHERE k.laufid > 1 AND k.tabelle = j.tabelle AND "
                 "k.schluessel = j.schluessel AND coalesce(k.schluessel2, 0) = "
                 "coalesce(j.schluessel2, 0))"))
        expected.append({v.at(0).toString(), v.at(1).toLongLong(), v.at(2).toLongLong(), v.at(3), v.at(4)});
    const qint64 mark = JournalAudit::lastId(db);

    ChangeoverHarness undo;
    RunState state;
    undo.ctx.run = &state;
    const std::optional<RunInfo> run = RunJournal(undo.ctx).run(1);
    ASSERT_TRUE(run);
    // The confirmation names what will be set back and what stays, as the undo then does.
    const RunUndo::Preview what = RunUndo(undo.ctx).preview(*run);
    EXPECT_EQ(previewTotal(what.setBack), expected.size()) << what.setBack.join(" / ").toStdString();
    EXPECT_EQ(previewTotal(what.kept), later) << what.kept.join(" / ").toStdString();
    EXPECT_TRUE(what.kept.contains("4 Mandanten (Zust. Kanzlei allgemein)")) << what.kept.join(" / ").toStdString();
    EXPECT_TRUE(RunUndo(undo.ctx).undo(*run, RunStart()));

    EXPECT_EQ(JournalAudit::updated(db, mark), JournalAudit::sorted(expected));
    const QStringList problems = kind2(undo);
    EXPECT_EQ(problems.size(), later);
    // The first later run that changed the row is named: the bank mandates of office 1 only the
    // third, which starts from office 1 again.
    for (const QString &p : problems)
        EXPECT_TRUE(p.endsWith("wurde danach von der Umstellung Nr. 2 wieder umgestellt.")
                    || (p.contains("BankkontoMandat") && p.endsWith("von der Umstellung Nr. 3 wieder umgestellt.")))
            << p.toStdString();
}

// A full disk while the undo names the rows it leaves alone stops it, with that step set back and
// its list cut. The undo that goes on later names those rows again, from the journal.
TEST_F(RunJournalTest, RowsLeftAloneWhoseListWasCutAreNamedAgainWhenTheUndoGoesOn)
{
    JournalledRun r(db, 6);
    r.steps();
    r.sync();
    RunJournal(r.h.ctx).end(6, RJ::Finished);
    const int step = db.scalar("SELECT schritt FROM dbo.tumstellungzeile WHERE laufid = 6 AND tabelle = 'tAuftrag' "
                               "GROUP BY schritt HAVING count(*) >= 2 ORDER BY schritt DESC LIMIT 1")
                         .toInt();
    ASSERT_GT(step, 0);
    const QList<qint64> keys = db.ints(QStringLiteral("SELECT schluessel FROM dbo.tumstellungzeile WHERE laufid = 6 "
                                                      "AND schritt = %1 ORDER BY schluessel LIMIT 2")
                                           .arg(step));
    for (qint64 k : keys)
        db.exec(QStringLiteral("UPDATE dbo.tauftrag SET flkanzlei = 3 WHERE idauftrag = %1").arg(k));

    ChangeoverHarness full;
    int named = 0;
    full.failWrite = [&](const RecordedEntry &e) { return e.msg.startsWith("Nicht zurückgesetzt") && ++named == 2; };
    std::optional<RunInfo> run = RunJournal(full.ctx).run(6);
    ASSERT_TRUE(run);
    EXPECT_THROW(RunUndo(full.ctx).undo(*run, RunStart()), VbError);
    ASSERT_EQ(kind2(full).size(), 1);
    EXPECT_EQ(db.scalar("SELECT rueckgaengigab FROM dbo.tumstellunglauf WHERE laufid = 6").toInt(), step)
        << "the step is set back";

    ChangeoverHarness more;
    run = RunJournal(more.ctx).run(6);
    ASSERT_TRUE(run);
    EXPECT_TRUE(RunUndo(more.ctx).undo(*run, RunStart()));
    QStringList expected;
    for (qint64 k : keys)
        expected << QStringLiteral("Rückgängig tAuftrag: Nicht zurückgesetzt: tAuftrag idAuftrag %1 wurde seit der "
                                   "Umstellung geändert (flKanzlei jetzt 3, von der Umstellung geschrieben 2).")
                        .arg(k);
    EXPECT_EQ(kind2(more), expected);
    EXPECT_EQ(more.mlFehlerAnzahl, 2);
    EXPECT_EQ(db.scalar("SELECT zustand FROM dbo.tumstellunglauf WHERE laufid = 6").toInt(), int(RJ::Undone));
}

// A row that holds its value from before the run again (set back by hand) is no problem: the
// question counts it apart, and the undo names it as back already, not as a problem.
TEST_F(RunJournalTest, ARowBackAtItsOldValueIsToldAlikeByTheQuestionAndTheUndo)
{
    JournalledRun r(db, 7);
    r.steps();
    r.sync();
    RunJournal(r.h.ctx).end(7, RJ::Finished);
    db.exec("UPDATE dbo.tauftrag SET flkanzlei = 1 WHERE idauftrag = 5006");

    ChangeoverHarness undo;
    const std::optional<RunInfo> run = RunJournal(undo.ctx).run(7);
    ASSERT_TRUE(run);
    const RunUndo::Preview what = RunUndo(undo.ctx).preview(*run);
    EXPECT_EQ(what.alreadyBack, QStringList{"1 Auftrag"});
    EXPECT_EQ(what.kept, QStringList());
    EXPECT_TRUE(RunUndo(undo.ctx).undo(*run, RunStart()));
    EXPECT_EQ(kind2(undo), QStringList());
    EXPECT_EQ(undo.mlFehlerAnzahl, 0);
    EXPECT_TRUE(undo.entries.contains(RecordedEntry{1, "Rückgängig tAuftrag",
                                                    "Schon zurückgesetzt: tAuftrag idAuftrag 5006 hat wieder den Wert "
                                                    "von vor der Umstellung (flKanzlei 1)."}));
}

// Each undo statement reads the journal rows of its own table: a step whose journal names rows
// of two tables with the same key sets each table back from its own rows.
TEST_F(RunJournalTest, TheUndoReadsOnlyTheJournalRowsOfItsTable)
{
    JournalAudit::insertRun(db, 9);
    db.exec("UPDATE dbo.tumstellunglauf SET zustand = 2 WHERE laufid = 9");
    const qint64 client = db.scalar("SELECT min(ps_id) FROM dbo.person_v4 WHERE flzustkanzlei = 1").toLongLong();
    db.exec(QStringLiteral("UPDATE dbo.person_v4 SET flzustkanzlei = 2 WHERE ps_id = %1").arg(client));
    db.exec(QStringLiteral("INSERT INTO dbo.tumstellungzeile (laufid, schritt, tabelle, schluessel, vorher, nachher) "
                           "VALUES (9, 1, 'Person_v4', %1, 1, 2), (9, 1, 'tAuftrag', %1, 7, 2)")
                .arg(client));
    ChangeoverHarness undo;
    const std::optional<RunInfo> run = RunJournal(undo.ctx).run(9);
    ASSERT_TRUE(run);
    EXPECT_TRUE(RunUndo(undo.ctx).undo(*run, RunStart()));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT flzustkanzlei FROM dbo.person_v4 WHERE ps_id = %1").arg(client)).toInt(),
              1);
    EXPECT_EQ(kind2(undo),
              QStringList{QStringLiteral("Rückgängig tAuftrag: Nicht zurückgesetzt: tAuftrag idAuftrag %1 gibt es "
                                         "nicht mehr.")
                              .arg(client)});
}

} // namespace

namespace {

// The UPDATE entries of a seven-category run, in the order the steps write them just before they
// send each UPDATE: a run "killed" at boundary k dies as it is about to send the (k+1)-th.
const char *const kUpdateEntries[] = {"mConvertMandanten",          "mConvertAufArtZust",
                                      "mConvertVorschusspauschale", "mConvertFaktNichtVerrechneteVorschuesse",
                                      "mConvertSerienAuftrage",     "mConvertAufträge",
                                      "mConvertKunden kunden_v4",   "mConvertKunden REt_BankkontoMandat"};

// What an undisturbed run of every category (with its synchronisation) leaves behind on a fresh
// copy: the moved tables and the synchronisation's traces.
struct Undisturbed {
    QString tables;
    QString sync;
    Undisturbed()
    {
        TestDatabase other;
        other.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
        JournalledRun r(other, 1);
        r.steps();
        r.sync();
        tables = JournalAudit::movedTablesChecksum(other);
        sync = syncFingerprint(other);
    }
};

} // namespace

// A seven-category run killed at each boundary between its UPDATEs (before the first, between any
// two, after the last, before the synchronisation), and one whose order step waited for rows another
// program held until its lock timeout: finishing it with its rest, or synchronising it and
// repeating the rest as a run of its own, leaves the moved tables and the synchronisation exactly
// as an undisturbed run does.
TEST_F(RunJournalTest, AKilledOrFailedRunFinishedOrRepeatedLeavesTheTablesOfAnUndisturbedRun)
{
    struct Case {
        int boundary;     // killed before the UPDATE with this index (8: after the last), -1: not killed
        bool lockTimeout; // order 5006 is held by another program until the lock timeout
        bool repeat;      // synchronise only, then repeat the rest as a run of its own
    };
    QList<Case> cases;
    for (int boundary = 0; boundary <= 8; ++boundary)
        cases.append({boundary, false, boundary % 2 == 1});
    cases.append({-1, true, true});
    cases.append({6, true, false}); // the order step timed out, then the program died before the customers

    const Undisturbed reference;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "getötet vor UPDATE " << c.boundary + 1 << (c.lockTimeout ? ", Sperre" : "")
                                        << (c.repeat ? ", wiederholt" : ", Rest umgestellt"));
        TestDatabase on;
        on.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
        std::optional<QSqlDatabase> locker;
        if (c.lockTimeout) {
            on.appendToMainIni("Sperrwartezeit=1");
            locker = on.session("locker");
            QSqlQuery hold(*locker);
            ASSERT_TRUE(hold.exec("BEGIN"));
            ASSERT_TRUE(hold.exec(on.adminSql("SELECT 1 FROM dbo.tauftrag WHERE idauftrag = 5006 FOR UPDATE")));
        }
        {
            JournalledRun died(on, 1);
            if (c.boundary >= 0 && c.boundary < 8)
                died.h.failWrite = [&](const RecordedEntry &e) {
                    return e.proc == QString::fromUtf8(kUpdateEntries[c.boundary]);
                };
            died.h.redimIds();
            ChangeoverSteps steps(died.h.ctx);
            try {
                for (int category = 0; category < 7; ++category)
                    steps.runCategory(category, died.in);
                if (c.boundary < 0) {
                    // Not killed: the run ends as "Ausführen" ends it, with the failed step.
                    RunJournal journal(died.h.ctx);
                    journal.setStepsDone(1);
                    died.sync();
                    journal.setSyncStand(1, RJ::SyncDone);
                    journal.end(1, RJ::Finished);
                }
            } catch (const VbError &) {
                // the program died here: nothing after it ran
            }
        }
        if (locker) {
            QSqlQuery(*locker).exec("ROLLBACK");
            const QString name = locker->connectionName();
            locker.reset();
            QSqlDatabase::removeDatabase(name);
        }

        ChangeoverHarness completion;
        RunState state;
        completion.ctx.run = &state;
        RunJournal journal(completion.ctx);
        const std::optional<RunInfo> run = journal.run(1);
        ASSERT_TRUE(run);
        const QList<RunPart> rest = RunSteps::rest(RunSteps::outcomes(*run, journal.stepRecords()));
        if (c.boundary >= 0 && c.boundary < 8) {
            EXPECT_EQ(rest.size(), 8 - c.boundary + (c.lockTimeout ? 1 : 0))
                << RunSteps::restCaptions(rest).toStdString();
        }
        if (c.boundary >= 0) {
            ASSERT_EQ(run->zustand, int(RJ::Running));
            const RunCompletion::Result result =
                RunCompletion(completion.ctx).complete(*run, RunStart(), rest, !c.repeat);
            EXPECT_EQ(result,
                      rest.isEmpty() || !c.repeat ? RunCompletion::Result::Finished : RunCompletion::Result::Cancelled);
        }
        EXPECT_EQ(kind2(completion), QStringList());
        if (c.repeat && !rest.isEmpty()) {
            ChangeoverHarness again;
            RunState repeatState;
            again.ctx.run = &repeatState;
            const std::optional<RunInfo> ended = RunJournal(again.ctx).run(1);
            ASSERT_TRUE(ended);
            const QList<RunPart> left = RunSteps::rest(RunSteps::outcomes(*ended, RunJournal(again.ctx).stepRecords()));
            EXPECT_EQ(left, rest);
            const RunCompletion::Repeat r = RunCompletion(again.ctx).repeat(*ended, RunStart(), left);
            EXPECT_FALSE(r.stopped);
            EXPECT_TRUE(r.syncComplete);
            EXPECT_EQ(kind2(again), QStringList());
            EXPECT_EQ(on.scalar(QStringLiteral("SELECT art || '/' || bezuglaufid || '/' || zustand FROM "
                                               "dbo.tumstellunglauf WHERE laufid = %1")
                                    .arg(r.runId))
                          .toString(),
                      "U/1/2");
            // Nothing is left of the first run once its repetition went through.
            EXPECT_TRUE(RunSteps::rest(RunSteps::outcomes(*ended, RunJournal(again.ctx).stepRecords())).isEmpty());
        }
        EXPECT_EQ(JournalAudit::movedTablesChecksum(on), reference.tables);
        EXPECT_EQ(syncFingerprint(on), reference.sync);
    }
}
