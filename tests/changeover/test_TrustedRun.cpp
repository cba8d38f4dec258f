// Trust in a run without a window: a database without the run journal, an interrupted run offered
// and finished by the next check, a run that loses its lock, a portal that refuses the clients, an
// older journal, and runs and undos stopped by a server restart or a full disk.
#include "ScriptedRun.h"
#include "changeover/RunJournalStatements.h"
#include "db/RunLock.h"
#include "errors/ComponentFactory.h"
#include "suite/AEProtokollClass.h"
#include "suite/Clock.h"
#include "suite/ProtocolFormat.h"
#include "suite/ServiceAgreements.h"
#include "support/HookedCommand.h"
#include "support/JournalAudit.h"
#include "support/RecordingReporter.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QString kCrLfT = QStringLiteral("\r\n");
using RunCheck = ChangeoverRun::RunCheck;

class TrustedRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingReporter::install();
        // A fixed clock, as at the program's start: the protocol files of the operations get
        // known names.
        Clock::setSource([] { return QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15)); });
        db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now()");
        ComponentFactory<IDatabaseCommand>::setCreator([] { return std::make_unique<HookedCommand>(); });
    }
    void TearDown() override
    {
        HookedCommand::beforeExecute = {};
        ComponentFactory<IDatabaseCommand>::setCreator({});
        ComponentFactory<ICAuftragCPM>::setCreator({});
        ComponentFactory<IAEProtokoll>::setCreator({});
        Clock::setSource({});
    }
    QString journalState(int runId = 1) const
    {
        return db
            .scalar(QStringLiteral("SELECT zustand || '/' || syncstand FROM dbo.tumstellunglauf WHERE laufid = %1")
                        .arg(runId))
            .toString();
    }
    // A run of these categories 1 → 2, the question answered Yes and the closing question No; a
    // problem is reported as the window reports it.
    static void run(ScriptedRun &r, QList<int> categories)
    {
        r.s.categories = std::move(categories);
        r.ui.answers = {RunUi::Yes, RunUi::No};
        r.action(OnError::Report);
    }
    void loseTheLockDuringTheFirstStep(ScriptedRun &r, bool takenByOther);

    TestDatabase db;
};

// Without the journal's tables a run is refused with the script to run; the setting OhneJournal
// lets it go on, and the question and the protocol say so.
TEST_F(TrustedRun, WithoutTheJournalTablesARunIsRefusedUnlessTheSettingAllowsIt)
{
    db.exec("DROP TABLE dbo.tumstellungzeile, dbo.tumstellungid, dbo.tumstellunglauf");
    ScriptedRun r;
    // The check at the program's start says so already.
    EXPECT_EQ(r.run.checkInterruptedRuns(), RunCheck::JournalMissing);
    ASSERT_EQ(r.ui.shown.size(), 1);
    EXPECT_TRUE(r.ui.shown.first().contains("db/sqlserver/journal.sql"));

    r.ui.shown.clear();
    r.s.categories = {0};
    r.action();
    ASSERT_EQ(r.ui.shown.size(), 1);
    EXPECT_TRUE(r.ui.shown.last().startsWith("Umstellung nicht möglich.  " + kCrLfT
                                             + "Die Suite-Datenbank enthält die Tabellen des "
                                               "Umstellungsjournals nicht"));
    EXPECT_TRUE(r.ui.shown.last().contains("OhneJournal=1"));
    EXPECT_TRUE(r.run.mbJournalRefused);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.person_v4 WHERE flzustkanzlei = 2").toInt(), 2);

    db.appendToMainIni("[Kanzleiumstellung]\nOhneJournal=1");
    r.ui.shown.clear();
    run(r, {0});
    ASSERT_EQ(r.ui.shown.size(), 2);
    EXPECT_TRUE(r.ui.shown.first().endsWith(
        "Ohne Umstellungsjournal (Einstellung OhneJournal): diese Umstellung kann nach einem Abbruch nicht "
        "abgeschlossen und später nicht rückgängig gemacht werden."));
    EXPECT_TRUE(r.protocol().contains(
        "3|Umstellungsjournal|Ohne Umstellungsjournal (Einstellung OhneJournal): diese Umstellung kann nach einem "
        "Abbruch nicht abgeschlossen und später nicht rückgängig gemacht werden."));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.person_v4 WHERE flzustkanzlei = 2").toInt(), 6);
    EXPECT_EQ(r.run.mlFehlerAnzahl, 0);
}

// A run that ended in a problem report before its synchronisation was complete is offered by the
// next check; finishing it re-points the service agreements it had not re-pointed yet, with a
// protocol file of its own, and marks it finished.
TEST_F(TrustedRun, AnInterruptedRunIsOfferedAtTheNextStartAndFinished)
{
    ComponentFactory<ICAuftragCPM>::setCreator([] { return std::unique_ptr<ICAuftragCPM>(); });
    {
        ScriptedRun r;
        r.s.categories = {4};
        r.ui.answers = {RunUi::Yes};
        r.action(OnError::Report);
        ASSERT_EQ(RecordingReporter::reports.size(), 1);
    }
    EXPECT_EQ(journalState(), "1/1") << "stopped after the portal, before the service agreements";
    EXPECT_EQ(db.scalar("SELECT flkanzlei FROM dbo.tservicevereinbarung WHERE flda = 1009").toInt(), 1);
    ComponentFactory<ICAuftragCPM>::setCreator({});

    ScriptedRun r;
    r.ui.answers = {RunUi::Yes, RunUi::No}; // finish it, no protocol
    EXPECT_EQ(r.run.checkInterruptedRuns(), RunCheck::Done);
    ASSERT_EQ(r.ui.shown.size(), 2);
    const QString offer = r.ui.shown.at(0);
    EXPECT_TRUE(
        offer.startsWith("Eine Kanzleiumstellung wurde nicht zu Ende geführt:" + kCrLfT + "Umstellung Nr. 1 vom "))
        << offer.toStdString();
    EXPECT_TRUE(offer.contains("umgestellt: 0 Mandanten, 0 Aufträge, 4 Daueraufträge"));
    EXPECT_TRUE(r.ui.shown.at(1).startsWith("Die Umstellung Nr. 1 ist jetzt abgeschlossen"));
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Finished)));
    EXPECT_EQ(db.scalar("SELECT flkanzlei FROM dbo.tservicevereinbarung WHERE flda = 1009").toInt(), 2);
    const QStringList files = QDir(db.home().protocolDir()).entryList({"*_Abschluss_Nr1.log"});
    EXPECT_EQ(files.size(), 1);
    // The program's protocol names the completion's file; the lock is given back.
    EXPECT_TRUE(r.protocol().join('\n').contains("1|Umstellungsjournal|Abschluss der unterbrochenen Umstellung Nr. 1: "
                                                 "Protokoll VemoKanzleiumstellung_"));
    EXPECT_FALSE(RunLock().heldBySomeone());
}

// The session that holds the run lock ends during the first step of a run (a server restart, a
// failover); with takenByOther another program takes the lock at once.
void TrustedRun::loseTheLockDuringTheFirstStep(ScriptedRun &r, bool takenByOther)
{
    bool ended = false;
    HookedCommand::beforeExecute = [&](const QString &statement) {
        if (ended || !statement.startsWith("Update Person_v4"))
            return;
        ended = true;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                db.endRunLockSessions();
                if (takenByOther)
                    db.takeRunLock();
                else
                    for (int i = 0; i < 100 && db.runLocksHeld() > 0; ++i)
                        QThread::msleep(50);
            },
            Qt::BlockingQueuedConnection);
    };
    run(r, {0, 5});
    HookedCommand::beforeExecute = {};
    ASSERT_TRUE(ended);
    EXPECT_TRUE(r.protocol().contains("2|Umstellungssperre|Die Umstellungssperre ist mit der Verbindung zum "
                                      "Datenbankserver verloren gegangen; sie wird neu angefordert."));
}

// Before its next step the run notices that its lock is gone, takes it again on a new session and
// goes on to the end.
TEST_F(TrustedRun, ARunThatLostItsLockTakesItAgainAndGoesOn)
{
    ScriptedRun r;
    loseTheLockDuringTheFirstStep(r, false);
    EXPECT_TRUE(RecordingReporter::reports.isEmpty());
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Finished)));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellungzeile WHERE tabelle = 'tAuftrag'").toInt(), 6);
    EXPECT_EQ(r.run.mlFehlerAnzahl, 0);
    EXPECT_EQ(db.runLocksHeld(), 0) << "given back at the end";
}

// When another program has the lock by then, the run stops with a problem report before its next
// step and stays unfinished in the journal, for the lock's holder to finish.
TEST_F(TrustedRun, ARunWhoseLockAnotherProgramTookStops)
{
    ScriptedRun r;
    loseTheLockDuringTheFirstStep(r, true);
    ASSERT_EQ(RecordingReporter::reports.size(), 1);
    EXPECT_EQ(RecordingReporter::reports.first().number, ErrNo::RunLockLost);
    EXPECT_TRUE(r.protocol().contains("2|Umstellungssperre|Die Umstellungssperre hält inzwischen ein anderes "
                                      "Programm. Die Umstellung wird angehalten."));
    EXPECT_EQ(journalState(), "1/0");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellungzeile WHERE tabelle = 'tAuftrag'").toInt(), 0)
        << "no step after the loss";
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellungzeile WHERE tabelle = 'Person_v4'").toInt(), 4);
    db.releaseRunLock();
}

// The heartbeat goes stale during the run: the portal refuses the clients. The run's
// synchronisation state stays where it was, the closing message says that the portal has not been
// told, and the next check offers the run; finishing it then hands the clients over.
TEST_F(TrustedRun, ARefusedPortalHandoverIsNotMarkedDoneAndIsOfferedAgain)
{
    db.exec("CREATE FUNCTION dbo.vk_test_stale() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ BEGIN "
            "UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() - interval '1 hour'; RETURN NULL; END $$");
    db.exec("CREATE TRIGGER vk_test_stale AFTER UPDATE ON dbo.person_v4 FOR EACH STATEMENT EXECUTE FUNCTION "
            "dbo.vk_test_stale()");
    {
        ScriptedRun r;
        run(r, {0});
        ASSERT_EQ(r.ui.shown.size(), 2);
        const QString closing = r.ui.shown.last();
        EXPECT_TRUE(closing.contains("Das Online-Portal wurde über die umgestellten Mandanten nicht informiert"))
            << closing.toStdString();
        EXPECT_TRUE(r.protocol().join('\n').contains("Es wurden keine Mandanten an KORVANT Online übergeben."));
        EXPECT_EQ(journalState(), "1/0");
        EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tportalausgang").toInt(), 0);
    }
    db.exec("DROP TRIGGER vk_test_stale ON dbo.person_v4");
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    ScriptedRun r;
    r.ui.answers = {RunUi::Yes, RunUi::No}; // finish it, no protocol
    EXPECT_EQ(r.run.checkInterruptedRuns(), RunCheck::Done);
    ASSERT_GE(r.ui.shown.size(), 2);
    EXPECT_TRUE(r.ui.shown.at(0).startsWith("Eine Kanzleiumstellung wurde nicht zu Ende geführt"));
    EXPECT_EQ(db.ints("SELECT ps_nr FROM dbo.tportalausgang ORDER BY 1"), (QList<qint64>{10101, 10102, 10106, 10108}));
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Finished)));
}

// A database whose journal is older than the step rows: the program asks for the journal script
// again; run once more, the script adds what is missing and keeps what is there. A run journalled
// before has no step rows: what its steps did is not known, and it is offered to be synchronised
// only, never with a rest.
TEST_F(TrustedRun, AnOlderJournalIsCompletedByItsScriptAndItsOpenRunIsOnlySynchronised)
{
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    db.execSuite("DROP TABLE dbo.tUmstellungSchritt");
    JournalAudit::insertRun(db, 1);
    {
        ScriptedRun r;
        EXPECT_EQ(r.run.checkInterruptedRuns(), RunCheck::JournalMissing);
        ASSERT_FALSE(r.ui.shown.isEmpty());
        EXPECT_TRUE(r.ui.shown.first().contains("dbo.tUmstellungSchritt")) << r.ui.shown.first().toStdString();
    }
    for (const char *script : {"journal.sql", "grants.sql"})
        db.runScript(QString::fromLatin1(script));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellunglauf").toInt(), 1) << "what was there stays";
    EXPECT_EQ(db.scalar("SELECT schritt || '/' || kategorie || '/' || ergebnis FROM dbo.tumstellungschritt").toString(),
              "0/-1/0");

    ScriptedRun r;
    r.ui.answers = {RunUi::Yes, RunUi::No}; // synchronise it, no protocol
    EXPECT_EQ(r.run.checkInterruptedRuns(), RunCheck::Done);
    ASSERT_GE(r.ui.boxes.size(), 2);
    const ScriptedUi::Box offer = r.ui.boxes.at(0);
    EXPECT_TRUE(offer.text.contains("verzeichnet das Umstellungsjournal für diese Umstellung nicht"))
        << offer.text.toStdString();
    EXPECT_EQ(offer.buttons, RunUi::Yes | RunUi::No);
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Cancelled)))
        << "its steps were not all sent";
}

// The real protocol, whose disk is full for the entries that name rows an undo left alone.
class FullDiskProtocol : public IAEProtokoll {
public:
    void SetDirectory(const QString &d) override { m_real.SetDirectory(d); }
    void SetFileName(const QString &f) override { m_real.SetFileName(f); }
    void SetApplication(const QString &a) override { m_real.SetApplication(a); }
    void SetActive(bool a) override { m_real.SetActive(a); }
    void WriteEntry(qint32 kind, const QStringList &texts) override
    {
        if (texts.value(1).startsWith(QStringLiteral("Nicht zurückgesetzt")) || m_full) {
            m_full = true;
            throw VbError(61,
                          QStringLiteral("Der Protokolleintrag konnte nicht geschrieben werden: Auf dem Datenträger "
                                         "ist nicht genug Speicherplatz."));
        }
        m_real.WriteEntry(kind, texts);
    }
    void ShowProtocol(const QString &a, const QString &c) override { m_real.ShowProtocol(a, c); }

private:
    AEProtokollClass m_real;
    bool m_full = false;
};

// What stderr receives while `work` runs.
QString stderrOf(const std::function<void()> &work)
{
    QTemporaryFile capture;
    EXPECT_TRUE(capture.open());
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    work();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}

// The entries of an undo's or completion's own protocol file, as "kind|procedure|message".
QStringList operationEntries(const TestDatabase &db, const QString &pattern)
{
    const QStringList files = QDir(db.home().protocolDir()).entryList({pattern}, QDir::Files, QDir::Time);
    EXPECT_FALSE(files.isEmpty()) << pattern.toStdString();
    QStringList out;
    if (!files.isEmpty())
        for (const ProtocolEntry &e : ProtocolFormat::readFile(db.home().protocolDir() + "/" + files.first()))
            out << QString::number(e.kind) + "|" + e.texts.value(0) + "|" + e.texts.value(1);
    return out;
}

// A server restart in the middle of an undo's step: the step is rolled back, the undo stops with
// a problem report, and its protocol says why it stopped instead of ending at the ROLLBACK.
TEST_F(TrustedRun, AnUndoStoppedByARestartNamesTheCauseInItsProtocol)
{
    ScriptedRun r;
    run(r, {0, 5});
    ASSERT_EQ(r.run.mlFehlerAnzahl, 0);
    HookedCommand::beforeExecute = [&](const QString &statement) {
        if (statement.startsWith("UPDATE dbo.tAuftrag SET"))
            QMetaObject::invokeMethod(
                qApp, [&] { db.terminateAppConnections(); }, Qt::BlockingQueuedConnection);
    };
    r.ui.answers = {RunUi::Yes};
    EXPECT_FALSE(r.run.undoRun(1));
    HookedCommand::beforeExecute = {};
    ASSERT_EQ(RecordingReporter::reports.size(), 1);
    // The error context names the window's procedures, as before the run left the window.
    const QString source = RecordingReporter::reports.first().source;
    EXPECT_TRUE(source.contains(".frmKanzleiumstellung.mUndoRunLocked\r\n")) << source.toStdString();
    EXPECT_TRUE(source.endsWith(".frmKanzleiumstellung.mUndoRun")) << source.toStdString();
    const QStringList entries = operationEntries(db, "*_Rueckgaengig_Nr1.log");
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.last().startsWith("2|Abbruch|Das Rückgängigmachen wurde wegen eines Fehlers angehalten: "
                                          "Fehler: "
                                          + QString::number(RecordingReporter::reports.first().number)))
        << entries.join('\n').toStdString();
}

// A server restart during a run's synchronisation: the run stops with a problem report, and the
// protocol says why.
TEST_F(TrustedRun, ARunStoppedByARestartDuringItsSynchronisationNamesTheCause)
{
    ScriptedRun r;
    HookedCommand::beforeExecute = [&](const QString &statement) {
        if (statement.startsWith("UPDATE dbo.tUmstellungLauf SET SyncStand = 1"))
            QMetaObject::invokeMethod(
                qApp, [&] { db.terminateAppConnections(); }, Qt::BlockingQueuedConnection);
    };
    r.s.categories = {0};
    r.ui.answers = {RunUi::Yes};
    r.action(OnError::Report);
    HookedCommand::beforeExecute = {};
    ASSERT_EQ(RecordingReporter::reports.size(), 1);
    // After the statement that failed, its cause and then the run lock's release (the message that
    // follows the problem report reads the run's journal row once more).
    const QStringList entries = r.protocol();
    const qsizetype failed =
        entries.indexOf("1|Umstellungsjournal|UPDATE dbo.tUmstellungLauf SET SyncStand = 1 WHERE LaufId = 1");
    ASSERT_GE(failed, 0) << entries.join('\n').toStdString();
    EXPECT_TRUE(entries.value(failed + 1)
                    .startsWith("2|Abbruch|Die Umstellung wurde wegen eines Fehlers angehalten: Fehler: "
                                + QString::number(RecordingReporter::reports.first().number)))
        << entries.join('\n').toStdString();
    EXPECT_EQ(entries.value(failed + 2), "1|Umstellungssperre|" + RunLock().releaseStatement())
        << entries.join('\n').toStdString();
}

// A full disk while an undo names the rows it leaves alone: the undo stops, and as its protocol
// cannot take the cause, stderr gets it. The undo that goes on later names those rows again.
TEST_F(TrustedRun, AnUndoStoppedByAFullDiskSaysWhyOnStderrAndNamesTheRowsWhenItGoesOn)
{
    ScriptedRun r;
    run(r, {5});
    ASSERT_EQ(r.run.mlFehlerAnzahl, 0);
    const QString order =
        db.scalar("SELECT min(schluessel) FROM dbo.tumstellungzeile WHERE tabelle = 'tAuftrag'").toString();
    db.exec("UPDATE dbo.tauftrag SET flkanzlei = 3 WHERE idauftrag = " + order);
    ComponentFactory<IAEProtokoll>::setCreator([] { return std::make_unique<FullDiskProtocol>(); });
    r.ui.answers = {RunUi::Yes};
    const QString err = stderrOf([&] { EXPECT_FALSE(r.run.undoRun(1)); });
    ComponentFactory<IAEProtokoll>::setCreator({});
    ASSERT_EQ(RecordingReporter::reports.size(), 1);
    EXPECT_TRUE(err.contains("Das Rückgängigmachen wurde wegen eines Fehlers angehalten: Fehler: 61 "))
        << err.toStdString();

    // The stopped undo is offered first; answered No, the undo of the list goes on with it.
    r.ui.answers = {RunUi::No, RunUi::Yes, RunUi::No}; // the offer, the question, no protocol
    EXPECT_TRUE(r.run.undoRun(1));
    EXPECT_TRUE(
        operationEntries(db, "*_Rueckgaengig_Nr1_2.log")
            .contains("2|Rückgängig tAuftrag|Nicht zurückgesetzt: tAuftrag idAuftrag " + order
                      + " wurde seit der Umstellung geändert (flKanzlei jetzt 3, von der Umstellung geschrieben "
                        "2)."));
}

} // namespace
