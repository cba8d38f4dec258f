// Trust in a run, in the real window: one run at a time, a database without the run journal,
// "Abbrechen" and closing the window during a run, an interrupted run finished at the next start,
// and an undo from "Umstellungen …".
#include "HeadlessRun.h"
#include "StartupFixture.h"
#include "app/RunsDialog.h"
#include "changeover/RunJournalStatements.h"
#include "db/DatabaseCommand.h"
#include "db/RunLock.h"
#include "grid/BrowserModel.h"
#include "suite/ServiceAgreements.h"
#include "support/JournalAudit.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace {

const QString kCrLfT = QStringLiteral("\r\n");

// The real database command, which calls a hook (on the database worker's thread) before it
// sends a statement or opens a result: a test uses it to act at a known point of a run.
class HookedCommand : public IDatabaseCommand {
public:
    static inline std::function<void(const QString &)> beforeExecute;

    bool Connect() override { return m_real.Connect(); }
    qint32 Execute(const QString &statement) override
    {
        if (beforeExecute)
            beforeExecute(statement);
        return m_real.Execute(statement);
    }
    qint32 OpenResultSet(const QString &s, qint32 o, const QString &e) override
    {
        if (beforeExecute)
            beforeExecute(s);
        return m_real.OpenResultSet(s, o, e);
    }
    qint32 ReadLong(const QString &c, qint32 o) override { return m_real.ReadLong(c, o); }
    bool Move(qint32 code) override { return m_real.Move(code); }
    bool CloseResultSet() override { return m_real.CloseResultSet(); }
    void Disconnect() override { m_real.Disconnect(); }
    qint32 ExecuteBound(const QString &s, const QVariantList &v) override { return m_real.ExecuteBound(s, v); }
    QVariant ReadValue(const QString &c) override { return m_real.ReadValue(c); }
    QStringList BeginTransactionStatements() override { return m_real.BeginTransactionStatements(); }
    void BeginTransaction() override { m_real.BeginTransaction(); }
    QStringList EndTransactionStatements(bool commit) override { return m_real.EndTransactionStatements(commit); }
    void EndTransaction(bool commit) override { m_real.EndTransaction(commit); }
    QString LockTableStatement(const QString &t) override { return m_real.LockTableStatement(t); }
    void LockTable(const QString &t) override { m_real.LockTable(t); }

private:
    DatabaseCommand m_real;
};

// The real protocol, whose entry of a given procedure text fails once: a step that cannot write
// the entry of its UPDATE raises, and the run ends at that step boundary as if the program had
// died there (nothing of it runs after that point).
class FailingProtocol : public AEProtokollClass {
public:
    static inline QString failOn;
    void WriteEntry(qint32 kind, const QStringList &texts) override
    {
        if (!failOn.isEmpty() && texts.value(0) == failOn) {
            failOn.clear();
            throw VbError(ErrNo::FileIo, QStringLiteral("Protokoll nicht schreibbar"));
        }
        AEProtokollClass::WriteEntry(kind, texts);
    }
};

class TrustedRun : public StartupFixture {
protected:
    void SetUp() override
    {
        StartupFixture::SetUp();
        ComponentFactory<IDatabaseCommand>::setCreator([] { return std::make_unique<HookedCommand>(); });
    }
    void TearDown() override
    {
        HookedCommand::beforeExecute = {};
        FailingProtocol::failOn.clear();
        ComponentFactory<IDatabaseCommand>::setCreator({});
        ComponentFactory<ICAuftragCPM>::setCreator({});
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<RunsDialog *>(w))
                delete w;
        StartupFixture::TearDown();
    }

    frmKanzleiumstellung &started()
    {
        frmKanzleiumstellung &f = window();
        f.Form_Load();
        EXPECT_FALSE(f.isUnloaded());
        EXPECT_TRUE(f.ctlKanzleiVon->selectNr(1));
        EXPECT_TRUE(f.ctlKanzleiAuf->selectNr(2));
        f.chkDatensicherung->setChecked(true);
        return f;
    }
    static void tick(frmKanzleiumstellung &f, std::initializer_list<int> indexes)
    {
        for (int i = 0; i < frmKanzleiumstellung::CategoryCount; ++i)
            f.chkSelection[i]->setCheckState(Qt::Unchecked);
        for (int i : indexes)
            f.chkSelection[i]->setCheckState(Qt::Checked);
    }
    // "Ausführen", the question answered Yes and the closing question No.
    void run(frmKanzleiumstellung &f)
    {
        MessageBoxService::setNextAnswer(MessageBoxService::Yes);
        MessageBoxService::setNextAnswer(MessageBoxService::No);
        QTest::mouseClick(f.cmdFertig, Qt::LeftButton);
    }
    // Clicks "Abbrechen" of the progress window on the window's thread, while the database
    // worker waits a moment before it sends the statement: the click lands during it.
    static void clickAbbrechenDuringThisStatement()
    {
        QMetaObject::invokeMethod(qApp, [] {
            if (auto *dlg = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget()))
                if (auto *b = dlg->findChild<QPushButton *>(QStringLiteral("cmdUmstellungAbbrechen")))
                    b->click();
        });
        QThread::msleep(300);
    }
    void loseTheLockDuringTheFirstStep(bool takenByOther);
    // A run of all seven categories 1 → 2 whose program dies as it writes the protocol entry of
    // this step's UPDATE (the entry fails, the step raises, the run ends in the problem report with
    // nothing of it after that point); the window is closed afterwards.
    void runDyingAt(const char *entry)
    {
        ComponentFactory<IAEProtokoll>::setCreator([] { return std::make_unique<FailingProtocol>(); });
        frmKanzleiumstellung &f = started();
        tick(f, {0, 1, 2, 3, 4, 5, 6});
        FailingProtocol::failOn = QString::fromUtf8(entry);
        MessageBoxService::setNextAnswer(MessageBoxService::Yes);
        QTest::mouseClick(f.cmdFertig, Qt::LeftButton);
        f.cmdCancel_Click();
        w.reset();
        ComponentFactory<IAEProtokoll>::setCreator({});
        ASSERT_EQ(BSErrorClass::reports().size(), 1);
    }
    // The moved tables and the synchronisation's traces of a database.
    static QString tablesAndSync(const TestDatabase &on)
    {
        return JournalAudit::movedTablesChecksum(on) + " | " + HeadlessRun::syncFingerprint(on);
    }
    // The same of an undisturbed run of these categories 1 → 2, on a fresh copy, by the driver.
    QString undisturbed(const QString &categories) const
    {
        TestDatabase reference;
        HeadlessRun::runUndisturbed(reference, db, Password, categories);
        return tablesAndSync(reference);
    }
    RunsDialog *runsDialog() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<RunsDialog *>(w))
                return d;
        return nullptr;
    }
    // The text of the protocol file of a completion or a repetition (…_Abschluss_Nr1 and the like).
    QString operationProtocol(const QString &pattern) const
    {
        const QStringList files = QDir(db.home().protocolDir()).entryList({pattern});
        if (files.size() != 1)
            return QString();
        QFile f(db.home().protocolDir() + "/" + files.first());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString journalState(int runId = 1) const
    {
        return db
            .scalar(QStringLiteral("SELECT zustand || '/' || syncstand FROM dbo.tumstellunglauf WHERE laufid = %1")
                        .arg(runId))
            .toString();
    }
};

// While another session holds the database's run lock, "Ausführen" is refused before anything is
// written, with who runs as the journal says; previews stay possible.
TEST_F(TrustedRun, ASecondRunIsRefusedAndNamesWhoRuns)
{
    JournalAudit::insertRun(db, 4);
    db.exec("UPDATE dbo.tumstellunglauf SET benutzer = 'anna', rechner = 'pc-7', kanzleivontext = '3 Weiß', "
            "kanzleiauftext = '4 Groß RA', beginn = '2024-05-01 08:15:00' WHERE laufid = 4");
    db.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(RunLock::PostgresKey));
    frmKanzleiumstellung &f = started();
    tick(f, {0, 5});
    const QString before = JournalAudit::movedTablesChecksum(db);
    MessageBoxService::clearShown();
    QTest::mouseClick(f.cmdFertig, Qt::LeftButton);

    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    const QString text = MessageBoxService::last().text;
    EXPECT_TRUE(text.startsWith("Umstellung nicht möglich.  " + kCrLfT + "Es läuft bereits eine Kanzleiumstellung"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Umstellung Nr. 4: gestartet am 01.05.2024 um 08:15 von anna an pc-7,"));
    EXPECT_TRUE(text.contains("von Kanzlei Nr. 3 Weiß auf Kanzlei Nr. 4 Groß RA"));
    EXPECT_TRUE(f.lastRunRefusedByLock());
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellunglauf").toInt(), 1);
    // The lock's statement stands in the protocol, with the refusal.
    EXPECT_TRUE(
        fullProtocol().contains("1|Umstellungssperre|SELECT pg_try_advisory_lock(24289720671355723) AS vk_sperre"));

    // A preview goes on meanwhile.
    f.cmdShowData[5]->click();
    EXPECT_GT(f.ctlBrowser->model()->rowCount(), 0);
    db.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(RunLock::PostgresKey));
}

// Without the journal's tables a run is refused with the script to run; the setting OhneJournal
// lets it go on, and the question and the protocol say so.
TEST_F(TrustedRun, WithoutTheJournalTablesARunIsRefusedUnlessTheSettingAllowsIt)
{
    db.exec("DROP TABLE dbo.tumstellungzeile, dbo.tumstellungid, dbo.tumstellunglauf");
    frmKanzleiumstellung &f = started();
    // The start says so already.
    ASSERT_FALSE(MessageBoxService::shown().isEmpty());
    EXPECT_TRUE(MessageBoxService::shown().first().text.contains("db/sqlserver/journal.sql"));

    tick(f, {0});
    MessageBoxService::clearShown();
    QTest::mouseClick(f.cmdFertig, Qt::LeftButton);
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    EXPECT_TRUE(MessageBoxService::last().text.startsWith("Umstellung nicht möglich.  " + kCrLfT
                                                          + "Die Suite-Datenbank enthält die Tabellen des "
                                                            "Umstellungsjournals nicht"));
    EXPECT_TRUE(MessageBoxService::last().text.contains("OhneJournal=1"));
    EXPECT_TRUE(f.lastRunRefusedForJournal());
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.person_v4 WHERE flzustkanzlei = 2").toInt(), 2);

    appendToMainIni("[Kanzleiumstellung]\nOhneJournal=1");
    MessageBoxService::clearShown();
    run(f);
    ASSERT_EQ(MessageBoxService::shown().size(), 2);
    EXPECT_TRUE(MessageBoxService::shown().first().text.endsWith(
        "Ohne Umstellungsjournal (Einstellung OhneJournal): diese Umstellung kann nach einem Abbruch nicht "
        "abgeschlossen und später nicht rückgängig gemacht werden."));
    EXPECT_TRUE(fullProtocol().contains(
        "3|Umstellungsjournal|Ohne Umstellungsjournal (Einstellung OhneJournal): diese Umstellung kann nach einem "
        "Abbruch nicht abgeschlossen und später nicht rückgängig gemacht werden."));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.person_v4 WHERE flzustkanzlei = 2").toInt(), 6);
    EXPECT_EQ(f.moRun->mlFehlerAnzahl, 0);
}

// "Abbrechen" during a step: that statement finishes, no further one is sent, what had moved is
// synchronised, and the run ends as cancelled, in the journal too.
TEST_F(TrustedRun, AbbrechenStopsBetweenStatementsAndSynchronisesWhatMoved)
{
    frmKanzleiumstellung &f = started();
    tick(f, {0, 1, 2, 3, 4, 5, 6});
    HookedCommand::beforeExecute = [](const QString &statement) {
        if (statement.startsWith("Update tmanaufartkanzmit"))
            clickAbbrechenDuringThisStatement();
    };
    MessageBoxService::clearShown();
    run(f);

    // Categories 0 and 1 moved, nothing after them.
    EXPECT_EQ(db.ints("SELECT ps_nr FROM dbo.tportalausgang ORDER BY 1"), (QList<qint64>{10101, 10102, 10106, 10108}));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellungzeile WHERE laufid = 1 AND tabelle IN ('Person_v4', "
                        "'tManAufartKanzMit')")
                  .toInt(),
              11);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellungzeile WHERE laufid = 1").toInt(), 11);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.kunden_v4 WHERE ps_id_mandant = 1").toInt(), 3);
    const QStringList parts = protocol();
    EXPECT_FALSE(parts.join('\n').contains("mConvertVorschusspauschale"));
    // The service agreements of the orders on the moved order-type responsibilities went along.
    EXPECT_TRUE(parts.contains("1|mSendKanzleiToServiceagreements|Umstellung: Servicevereinbarung(en) für 8 "
                               "Daueraufträge umgestellt"))
        << parts.join('\n').toStdString();
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Cancelled)));
    EXPECT_TRUE(f.lastRunCancelled());
    EXPECT_EQ(MessageBoxService::last().text,
              "Die Umstellung wurde abgebrochen; was bis dahin umgestellt war, ist synchronisiert. " + kCrLfT
                  + "Nicht umgestellt:" + kCrLfT + "Vorschuss-Pauschalen: nicht ausgeführt" + kCrLfT
                  + "fakturierte, nicht verrechnete Vorschüsse: nicht ausgeführt" + kCrLfT
                  + "Serienaufträge: nicht ausgeführt" + kCrLfT + "Aufträge: nicht ausgeführt" + kCrLfT
                  + "Kundenstamm: nicht ausgeführt" + kCrLfT
                  + "Mit „Fehlgeschlagene Schritte wiederholen …“ unter „Umstellungen …“ lässt sich das für dieselbe "
                    "Auswahl nachholen."
                  + kCrLfT + "Möchten Sie das Protokoll anzeigen?");
    EXPECT_EQ(f.changeoverProgress(), nullptr);
}

// Closing the window during a run is "Abbrechen": the run stops between statements,
// synchronises, and then the window closes (without the closing question).
TEST_F(TrustedRun, ClosingTheWindowDuringARunStopsItAndClosesAfterwards)
{
    frmKanzleiumstellung &f = started();
    tick(f, {0, 5});
    HookedCommand::beforeExecute = [&f](const QString &statement) {
        if (statement.startsWith("Update Person_v4")) {
            QMetaObject::invokeMethod(qApp, [&f] { f.close(); });
            QThread::msleep(300);
        }
    };
    MessageBoxService::clearShown();
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    QTest::mouseClick(f.cmdFertig, Qt::LeftButton);

    EXPECT_TRUE(f.isUnloaded());
    EXPECT_EQ(MessageBoxService::shown().size(), 1) << "no closing question";
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.person_v4 WHERE flzustkanzlei = 2").toInt(), 6);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tauftrag WHERE idauftrag = 5006 AND flkanzlei = 1").toInt(), 1);
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Cancelled)));
    EXPECT_EQ(db.ints("SELECT ps_nr FROM dbo.tportalausgang ORDER BY 1"), (QList<qint64>{10101, 10102, 10106, 10108}));
}

// A run that ended in a problem report before its synchronisation was complete is offered at the
// next start; finishing it re-points the service agreements it had not re-pointed yet, with a
// protocol file of its own, and marks it finished.
TEST_F(TrustedRun, AnInterruptedRunIsOfferedAtTheNextStartAndFinished)
{
    ComponentFactory<ICAuftragCPM>::setCreator([] { return std::unique_ptr<ICAuftragCPM>(); });
    {
        frmKanzleiumstellung &f = started();
        tick(f, {4});
        MessageBoxService::setNextAnswer(MessageBoxService::Yes);
        QTest::mouseClick(f.cmdFertig, Qt::LeftButton);
        ASSERT_EQ(BSErrorClass::reports().size(), 1);
        f.cmdCancel_Click();
    }
    EXPECT_EQ(journalState(), "1/1") << "stopped after the portal, before the service agreements";
    EXPECT_EQ(db.scalar("SELECT flkanzlei FROM dbo.tservicevereinbarung WHERE flda = 1009").toInt(), 1);
    ComponentFactory<ICAuftragCPM>::setCreator({});
    w.reset();

    MessageBoxService::clearShown();
    MessageBoxService::setNextAnswer(MessageBoxService::Yes); // finish it
    MessageBoxService::setNextAnswer(MessageBoxService::No);  // no protocol
    frmKanzleiumstellung &g = window();
    g.Form_Load();
    ASSERT_GE(MessageBoxService::shown().size(), 2);
    const QString offer = MessageBoxService::shown().at(0).text;
    EXPECT_TRUE(
        offer.startsWith("Eine Kanzleiumstellung wurde nicht zu Ende geführt:" + kCrLfT + "Umstellung Nr. 1 vom "))
        << offer.toStdString();
    EXPECT_TRUE(offer.contains("umgestellt: 0 Mandanten, 0 Aufträge, 4 Daueraufträge"));
    EXPECT_TRUE(MessageBoxService::shown().at(1).text.startsWith("Die Umstellung Nr. 1 ist jetzt abgeschlossen"));
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Finished)));
    EXPECT_EQ(db.scalar("SELECT flkanzlei FROM dbo.tservicevereinbarung WHERE flda = 1009").toInt(), 2);
    const QStringList files = QDir(db.home().protocolDir()).entryList({"*_Abschluss_Nr1.log"});
    EXPECT_EQ(files.size(), 1);
}

// "Umstellungen …" lists the journal's runs; undoing the chosen one after the confirmation gives
// every moved table back as it was.
TEST_F(TrustedRun, AnUndoFromTheListSetsTheRunBack)
{
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    const QString before = JournalAudit::movedTablesChecksum(db);
    frmKanzleiumstellung &f = started();
    tick(f, {0, 1, 2, 3, 4, 5, 6});
    run(f);
    ASSERT_EQ(f.moRun->mlFehlerAnzahl, 0);
    ASSERT_NE(JournalAudit::movedTablesChecksum(db), before);

    f.cmdUmstellungen->click();
    RunsDialog *dlg = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<RunsDialog *>(w))
            dlg = d;
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->table()->rowCount(), 1);
    EXPECT_EQ(dlg->table()->item(0, 5)->text(), "4");
    EXPECT_EQ(dlg->table()->item(0, 8)->text(), "abgeschlossen");

    // What would move back is counted on the worker, with the progress window: "Abbrechen" there
    // ends the undo before its question, and nothing moves.
    MessageBoxService::clearShown();
    HookedCommand::beforeExecute = [](const QString &statement) {
        if (statement.startsWith("SELECT Folge, Tabelle, Anzahl, Bleibt"))
            clickAbbrechenDuringThisStatement();
    };
    dlg->findChild<QPushButton *>("cmdRueckgaengig")->click();
    HookedCommand::beforeExecute = {};
    EXPECT_EQ(MessageBoxService::shown().size(), 0) << MessageBoxService::last().text.toStdString();
    EXPECT_EQ(f.changeoverProgress(), nullptr);
    EXPECT_EQ(dlg->table()->item(0, 8)->text(), "abgeschlossen");
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Finished)));

    MessageBoxService::clearShown();
    MessageBoxService::setNextAnswer(MessageBoxService::Yes); // undo it
    MessageBoxService::setNextAnswer(MessageBoxService::No);  // no protocol
    dlg->findChild<QPushButton *>("cmdRueckgaengig")->click();
    ASSERT_EQ(MessageBoxService::shown().size(), 2);
    const QString question = MessageBoxService::shown().at(0).text;
    EXPECT_TRUE(question.startsWith("Soll die Umstellung Nr. 1 vom ")) << question.toStdString();
    EXPECT_TRUE(question.contains("4 Mandanten (Zust. Kanzlei allgemein)"));
    EXPECT_TRUE(question.contains("10 Aufträge"));
    EXPECT_EQ(MessageBoxService::shown().at(0).defaultButton, MessageBoxService::No);
    EXPECT_EQ(MessageBoxService::shown().at(1).text,
              "Die Umstellung Nr. 1 ist rückgängig gemacht. " + kCrLfT + "Möchten Sie das Protokoll anzeigen?");
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
    EXPECT_EQ(dlg->table()->item(0, 8)->text(), "rückgängig gemacht");
    EXPECT_FALSE(dlg->findChild<QPushButton *>("cmdRueckgaengig")->isEnabled());
}

// The session that holds the run lock ends during the first step of a run (a server restart, a
// failover); with takenByOther another program takes the lock at once.
void TrustedRun::loseTheLockDuringTheFirstStep(bool takenByOther)
{
    frmKanzleiumstellung &f = started();
    tick(f, {0, 5});
    bool ended = false;
    HookedCommand::beforeExecute = [&](const QString &statement) {
        if (ended || !statement.startsWith("Update Person_v4"))
            return;
        ended = true;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                db.exec(
                    "SELECT pg_terminate_backend(pid) FROM pg_locks WHERE locktype = 'advisory' AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND granted AND "
                    "pid <> pg_backend_pid()");
                if (takenByOther)
                    db.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(RunLock::PostgresKey));
                else
                    for (
                        int i = 0;
                        i < 100
                        && db.scalar(
                                 "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND database = (SELECT oid FROM pg_database WHERE datname = current_database())")
                                   .toInt()
                               > 0;
                        ++i)
                        QThread::msleep(50);
            },
            Qt::BlockingQueuedConnection);
    };
    run(f);
    HookedCommand::beforeExecute = {};
    ASSERT_TRUE(ended);
    EXPECT_TRUE(fullProtocol().contains("2|Umstellungssperre|Die Umstellungssperre ist mit der Verbindung zum "
                                        "Datenbankserver verloren gegangen; sie wird neu angefordert."));
}

// Before its next step the run notices that its lock is gone, takes it again on a new session and
// goes on to the end.
TEST_F(TrustedRun, ARunThatLostItsLockTakesItAgainAndGoesOn)
{
    loseTheLockDuringTheFirstStep(false);
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Finished)));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellungzeile WHERE tabelle = 'tAuftrag'").toInt(), 6);
    EXPECT_EQ(window().moRun->mlFehlerAnzahl, 0);
    EXPECT_EQ(
        db.scalar(
              "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND database = (SELECT oid FROM pg_database WHERE datname = current_database())")
            .toInt(),
        0)
        << "given back at the end";
}

// When another program has the lock by then, the run stops with a problem report before its next
// step and stays unfinished in the journal, for the lock's holder to finish.
TEST_F(TrustedRun, ARunWhoseLockAnotherProgramTookStops)
{
    loseTheLockDuringTheFirstStep(true);
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    EXPECT_EQ(BSErrorClass::reports().first().number, ErrNo::RunLockLost);
    EXPECT_TRUE(fullProtocol().contains("2|Umstellungssperre|Die Umstellungssperre hält inzwischen ein anderes "
                                        "Programm. Die Umstellung wird angehalten."));
    EXPECT_EQ(journalState(), "1/0");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellungzeile WHERE tabelle = 'tAuftrag'").toInt(), 0)
        << "no step after the loss";
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellungzeile WHERE tabelle = 'Person_v4'").toInt(), 4);
    db.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(RunLock::PostgresKey));
}

// A run of all seven categories that died as it was about to send its third step's UPDATE: the
// next start names, per ticked category, whether its step went through or never ran, and offers
// the rest. Moving it finishes the run inside the completion (its lock, its protocol file, the
// run's own journal): afterwards the tables and the synchronisation are those of an undisturbed
// run, and message, list, journal and protocol all say "abgeschlossen".
TEST_F(TrustedRun, AKilledRunIsOfferedWithWhatIsMissingAndItsRestIsMoved)
{
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    const QString reference = undisturbed("0,1,2,3,4,5,6");
    ASSERT_NO_FATAL_FAILURE(runDyingAt("mConvertVorschusspauschale"));
    ASSERT_EQ(journalState(), "1/0");
    BSErrorClass::clearReports();

    MessageBoxService::clearShown();
    MessageBoxService::setNextAnswer(MessageBoxService::Yes); // move the rest
    MessageBoxService::setNextAnswer(MessageBoxService::No);  // no protocol
    frmKanzleiumstellung &g = window();
    g.Form_Load();
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
    ASSERT_GE(MessageBoxService::shown().size(), 2);
    const MessageBoxService::Shown offer = MessageBoxService::shown().at(0);
    EXPECT_TRUE(offer.text.startsWith("Eine Kanzleiumstellung wurde nicht zu Ende geführt:"))
        << offer.text.toStdString();
    EXPECT_TRUE(offer.text.contains("Mandantenstamm: Zust. Kanzlei (Allgemein): durchgeführt"))
        << offer.text.toStdString();
    EXPECT_TRUE(offer.text.contains("Mandantenstamm: Zust. Kanzlei (Auftragswesen): durchgeführt"));
    EXPECT_TRUE(offer.text.contains("Vorschuss-Pauschalen: nicht ausgeführt"));
    EXPECT_TRUE(offer.text.contains("Kundenstamm: nicht ausgeführt"));
    EXPECT_EQ(offer.buttons, MessageBoxService::Yes | MessageBoxService::No | MessageBoxService::Cancel);
    const QString message = MessageBoxService::shown().at(1).text;
    EXPECT_TRUE(message.startsWith("Die Umstellung Nr. 1 ist jetzt abgeschlossen")) << message.toStdString();

    EXPECT_EQ(tablesAndSync(db), reference);
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Finished)));
    EXPECT_TRUE(operationProtocol("*_Abschluss_Nr1.log").contains("Die Umstellung Nr. 1 ist jetzt abgeschlossen"));
    EXPECT_TRUE(operationProtocol("*_Abschluss_Nr1.log").contains("\tmConvertVorschusspauschale\t"))
        << "the rest's statements stand in the completion's protocol";
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellunglauf").toInt(), 2) << "one run and its completion";
    g.cmdUmstellungen->click();
    ASSERT_NE(runsDialog(), nullptr);
    EXPECT_EQ(runsDialog()->table()->item(0, 8)->text(), "abgeschlossen");
}

// Declining the rest synchronises only what the run moved; then message, list, journal and the
// completion's protocol all say "abgebrochen", and "Fehlgeschlagene Schritte wiederholen …" in
// "Umstellungen …" moves the rest later as a run of its own, linked to the first: the tables are
// then those of an undisturbed run.
TEST_F(TrustedRun, DecliningTheRestLeavesTheRunCancelledEverywhereAndTheRepeatMovesIt)
{
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    const QString reference = undisturbed("0,1,2,3,4,5,6");
    ASSERT_NO_FATAL_FAILURE(runDyingAt("mConvertAufträge"));
    BSErrorClass::clearReports();

    MessageBoxService::clearShown();
    MessageBoxService::setNextAnswer(MessageBoxService::No); // only synchronise
    MessageBoxService::setNextAnswer(MessageBoxService::No); // no protocol
    frmKanzleiumstellung &g = window();
    g.Form_Load();
    ASSERT_GE(MessageBoxService::shown().size(), 2);
    const QString message = MessageBoxService::shown().at(1).text;
    EXPECT_TRUE(message.startsWith("Die Umstellung Nr. 1 ist abgebrochen")) << message.toStdString();
    EXPECT_FALSE(message.contains("abgeschlossen")) << message.toStdString();
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Cancelled)));
    EXPECT_TRUE(operationProtocol("*_Abschluss_Nr1.log").contains("Die Umstellung Nr. 1 ist abgebrochen"));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.kunden_v4 WHERE ps_id_mandant = 1").toInt(), 3) << "not moved";

    g.chkDatensicherung->setChecked(true);
    g.cmdUmstellungen->click();
    RunsDialog *dlg = runsDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->table()->item(0, 8)->text(), "abgebrochen");
    auto *repeat = dlg->findChild<QPushButton *>("cmdWiederholen");
    ASSERT_NE(repeat, nullptr);
    ASSERT_TRUE(repeat->isEnabled());
    MessageBoxService::clearShown();
    MessageBoxService::setNextAnswer(MessageBoxService::Yes); // repeat
    MessageBoxService::setNextAnswer(MessageBoxService::No);  // no protocol
    repeat->click();
    ASSERT_EQ(MessageBoxService::shown().size(), 2);
    EXPECT_EQ(MessageBoxService::shown().at(0).defaultButton, MessageBoxService::No);
    EXPECT_TRUE(MessageBoxService::shown().at(0).text.contains("Aufträge: nicht ausgeführt"))
        << MessageBoxService::shown().at(0).text.toStdString();
    EXPECT_EQ(tablesAndSync(db), reference);
    EXPECT_EQ(db.scalar("SELECT art || '/' || bezuglaufid || '/' || zustand FROM dbo.tumstellunglauf WHERE laufid = 3")
                  .toString(),
              "U/1/2");
    EXPECT_EQ(dlg->table()->rowCount(), 2);
    EXPECT_FALSE(dlg->findChild<QPushButton *>("cmdWiederholen")->isEnabled()) << "nothing left to repeat";
}

// With the scheduler's heartbeat gone stale while the window is open, "Ausführen" is refused as at
// start-up, with its text, before the question; nothing moves.
TEST_F(TrustedRun, ARunIsRefusedWhenTheSchedulerWentAwayWhileTheWindowWasOpen)
{
    frmKanzleiumstellung &f = started();
    tick(f, {0});
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() - interval '1 hour'");
    MessageBoxService::clearShown();
    QTest::mouseClick(f.cmdFertig, Qt::LeftButton);
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    EXPECT_EQ(MessageBoxService::last().text, frmKanzleiumstellung::schedulerWarningText());
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.person_v4 WHERE flzustkanzlei = 2").toInt(), 2);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellunglauf").toInt(), 0);
    EXPECT_FALSE(f.cmdFertig->isEnabled());
    EXPECT_FALSE(f.chkDatensicherung->isEnabled());
}

// The heartbeat goes stale during the run: the portal refuses the clients. The run's
// synchronisation state stays where it was, the closing message says that the portal has not been
// told, and the next start offers the run; finishing it then hands the clients over.
TEST_F(TrustedRun, ARefusedPortalHandoverIsNotMarkedDoneAndIsOfferedAgain)
{
    db.exec("CREATE FUNCTION dbo.vk_test_stale() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ BEGIN "
            "UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() - interval '1 hour'; RETURN NULL; END $$");
    db.exec("CREATE TRIGGER vk_test_stale AFTER UPDATE ON dbo.person_v4 FOR EACH STATEMENT EXECUTE FUNCTION "
            "dbo.vk_test_stale()");
    {
        frmKanzleiumstellung &f = started();
        tick(f, {0});
        MessageBoxService::clearShown();
        run(f);
        ASSERT_EQ(MessageBoxService::shown().size(), 2);
        const QString closing = MessageBoxService::last().text;
        EXPECT_TRUE(closing.contains("Das Online-Portal wurde über die umgestellten Mandanten nicht informiert"))
            << closing.toStdString();
        EXPECT_TRUE(fullProtocol().join('\n').contains("Es wurden keine Mandanten an KORVANT Online übergeben."));
        EXPECT_EQ(journalState(), "1/0");
        EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tportalausgang").toInt(), 0);
        f.cmdCancel_Click();
    }
    w.reset();
    db.exec("DROP TRIGGER vk_test_stale ON dbo.person_v4");
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    MessageBoxService::clearShown();
    MessageBoxService::setNextAnswer(MessageBoxService::Yes); // finish it
    MessageBoxService::setNextAnswer(MessageBoxService::No);  // no protocol
    window().Form_Load();
    ASSERT_GE(MessageBoxService::shown().size(), 2);
    EXPECT_TRUE(MessageBoxService::shown().at(0).text.startsWith("Eine Kanzleiumstellung wurde nicht zu Ende geführt"));
    EXPECT_EQ(db.ints("SELECT ps_nr FROM dbo.tportalausgang ORDER BY 1"), (QList<qint64>{10101, 10102, 10106, 10108}));
    EXPECT_EQ(journalState(), QString("%1/2").arg(int(RunJournalStatements::Finished)));
}

// A whole-office run after a client was chosen and the choice cleared again: the end-date box stays
// ticked, and the question says so, with every option in force and the rows that the previews do
// not show. Its default answer is "Nein".
TEST_F(TrustedRun, TheQuestionNamesEveryOptionInForceAndDefaultsToNein)
{
    frmKanzleiumstellung &f = started();
    qint16 cancel = 0;
    f.ctlMandant->selectEntries({{101, 10101, QStringLiteral("Bäckerei Größl GmbH"), {}}});
    f.ctlMandant_Validate(cancel);
    f.ctlMandant->selectEntries({});
    f.ctlMandant_Validate(cancel);
    ASSERT_TRUE(f.chkMandantBis->isChecked());
    f.chkPapierkorb->setChecked(true);
    f.chkInklbeendVP->setChecked(true);
    f.chkInklNieFakturiert->setChecked(true);
    tick(f, {2, 4, 5});
    MessageBoxService::clearShown();
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    QTest::mouseClick(f.cmdFertig, Qt::LeftButton);
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    const MessageBoxService::Shown q = MessageBoxService::last();
    EXPECT_EQ(q.defaultButton, MessageBoxService::No);
    EXPECT_TRUE(q.text.contains("alle Mandanten der Kanzlei, einschließlich Mandanten mit Ende-Datum und Mandanten im "
                                "Papierkorb"))
        << q.text.toStdString();
    EXPECT_TRUE(q.text.contains("inkl. beendeter Vorschuss-Pauschalen"));
    EXPECT_TRUE(q.text.contains("ab Auftragsjahr 2000"));
    EXPECT_TRUE(q.text.contains("inkl. nie fakturiert"));
    EXPECT_TRUE(q.text.contains("nicht in der Vorschau")) << q.text.toStdString();
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellunglauf").toInt(), 0);
}

// Enter on a focused check box toggles nothing and opens nothing.
TEST_F(TrustedRun, EnterOnACheckBoxStartsNothing)
{
    frmKanzleiumstellung &f = started();
    f.show();
    tick(f, {0});
    f.chkSelection[0]->setFocus();
    MessageBoxService::clearShown();
    QTest::keyClick(f.chkSelection[0], Qt::Key_Return);
    QTest::keyClick(f.chkSelection[0], Qt::Key_Enter);
    EXPECT_TRUE(MessageBoxService::shown().isEmpty()) << MessageBoxService::last().text.toStdString();
    EXPECT_TRUE(f.chkSelection[0]->isChecked());
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.person_v4 WHERE flzustkanzlei = 2").toInt(), 2);
}

// A database whose journal is older than the step rows: the program asks for the journal script
// again; run once more, the script adds what is missing and keeps what is there. A run journalled
// before has no step rows: what its steps did is not known, and it is offered to be synchronised
// only, never with a rest.
TEST_F(TrustedRun, AnOlderJournalIsCompletedByItsScriptAndItsOpenRunIsOnlySynchronised)
{
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    db.exec("DROP TABLE dbo.tumstellungschritt");
    JournalAudit::insertRun(db, 1);
    {
        frmKanzleiumstellung &f = window();
        f.Form_Load();
        ASSERT_FALSE(MessageBoxService::shown().isEmpty());
        EXPECT_TRUE(MessageBoxService::shown().first().text.contains("dbo.tUmstellungSchritt"))
            << MessageBoxService::shown().first().text.toStdString();
        f.cmdCancel_Click();
    }
    w.reset();
    for (const char *script : {"/db/journal.sql", "/db/grants.sql"}) {
        QFile f(QStringLiteral(VK_SOURCE_DIR) + QString::fromLatin1(script));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        db.exec(QString::fromUtf8(f.readAll()));
    }
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellunglauf").toInt(), 1) << "what was there stays";
    EXPECT_EQ(db.scalar("SELECT schritt || '/' || kategorie || '/' || ergebnis FROM dbo.tumstellungschritt").toString(),
              "0/-1/0");

    MessageBoxService::clearShown();
    MessageBoxService::setNextAnswer(MessageBoxService::Yes); // synchronise it
    MessageBoxService::setNextAnswer(MessageBoxService::No);  // no protocol
    window().Form_Load();
    ASSERT_GE(MessageBoxService::shown().size(), 2);
    const MessageBoxService::Shown offer = MessageBoxService::shown().at(0);
    EXPECT_TRUE(offer.text.contains("verzeichnet das Umstellungsjournal für diese Umstellung nicht"))
        << offer.text.toStdString();
    EXPECT_EQ(offer.buttons, MessageBoxService::Yes | MessageBoxService::No);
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
    frmKanzleiumstellung &f = started();
    tick(f, {0, 5});
    run(f);
    ASSERT_EQ(f.moRun->mlFehlerAnzahl, 0);
    HookedCommand::beforeExecute = [&](const QString &statement) {
        if (statement.startsWith("UPDATE dbo.tAuftrag SET"))
            QMetaObject::invokeMethod(
                qApp, [&] { db.terminateAppConnections(); }, Qt::BlockingQueuedConnection);
    };
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    EXPECT_FALSE(f.mUndoRun(1));
    HookedCommand::beforeExecute = {};
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    const QStringList entries = operationEntries(db, "*_Rueckgaengig_Nr1.log");
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.last().startsWith("2|Abbruch|Das Rückgängigmachen wurde wegen eines Fehlers angehalten: "
                                          "Fehler: "
                                          + QString::number(BSErrorClass::reports().first().number)))
        << entries.join('\n').toStdString();
}

// A server restart during a run's synchronisation: the run stops with a problem report, and the
// protocol says why.
TEST_F(TrustedRun, ARunStoppedByARestartDuringItsSynchronisationNamesTheCause)
{
    frmKanzleiumstellung &f = started();
    tick(f, {0});
    HookedCommand::beforeExecute = [&](const QString &statement) {
        if (statement.startsWith("UPDATE dbo.tUmstellungLauf SET SyncStand = 1"))
            QMetaObject::invokeMethod(
                qApp, [&] { db.terminateAppConnections(); }, Qt::BlockingQueuedConnection);
    };
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    QTest::mouseClick(f.cmdFertig, Qt::LeftButton);
    HookedCommand::beforeExecute = {};
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    // After the statement that failed, its cause and then the run lock's release (the message that
    // follows the problem report reads the run's journal row once more).
    const QStringList entries = fullProtocol();
    const qsizetype failed =
        entries.indexOf("1|Umstellungsjournal|UPDATE dbo.tUmstellungLauf SET SyncStand = 1 WHERE LaufId = 1");
    ASSERT_GE(failed, 0) << entries.join('\n').toStdString();
    EXPECT_TRUE(entries.value(failed + 1)
                    .startsWith("2|Abbruch|Die Umstellung wurde wegen eines Fehlers angehalten: Fehler: "
                                + QString::number(BSErrorClass::reports().first().number)))
        << entries.join('\n').toStdString();
    EXPECT_EQ(entries.value(failed + 2), "1|Umstellungssperre|SELECT pg_advisory_unlock(24289720671355723) AS vk_frei")
        << entries.join('\n').toStdString();
}

// A full disk while an undo names the rows it leaves alone: the undo stops, and as its protocol
// cannot take the cause, stderr gets it. The undo that goes on later names those rows again.
TEST_F(TrustedRun, AnUndoStoppedByAFullDiskSaysWhyOnStderrAndNamesTheRowsWhenItGoesOn)
{
    frmKanzleiumstellung &f = started();
    tick(f, {5});
    run(f);
    ASSERT_EQ(f.moRun->mlFehlerAnzahl, 0);
    const QString order =
        db.scalar("SELECT min(schluessel) FROM dbo.tumstellungzeile WHERE tabelle = 'tAuftrag'").toString();
    db.exec("UPDATE dbo.tauftrag SET flkanzlei = 3 WHERE idauftrag = " + order);
    ComponentFactory<IAEProtokoll>::setCreator([] { return std::make_unique<FullDiskProtocol>(); });
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    const QString err = stderrOf([&] { EXPECT_FALSE(f.mUndoRun(1)); });
    ComponentFactory<IAEProtokoll>::setCreator({});
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    EXPECT_TRUE(err.contains("Das Rückgängigmachen wurde wegen eines Fehlers angehalten: Fehler: 61 "))
        << err.toStdString();

    // The stopped undo is offered first; answered No, the undo of the list goes on with it.
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    MessageBoxService::setNextAnswer(MessageBoxService::Yes); // the question
    MessageBoxService::setNextAnswer(MessageBoxService::No);  // no protocol
    EXPECT_TRUE(f.mUndoRun(1));
    EXPECT_TRUE(
        operationEntries(db, "*_Rueckgaengig_Nr1_2.log")
            .contains("2|Rückgängig tAuftrag|Nicht zurückgesetzt: tAuftrag idAuftrag " + order
                      + " wurde seit der Umstellung geändert (flKanzlei jetzt 3, von der Umstellung geschrieben "
                        "2)."));
}

} // namespace
