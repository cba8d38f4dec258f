// Trust in a run, in the real window: one run at a time beside a preview, "Abbrechen" of the
// progress window and closing the window during a run, a killed run finished at the next start and
// its list in "Umstellungen …", an undo and a repetition from that list, and the question and the
// scheduler refusal as the window shows them. What needs no window is in
// tests/changeover/test_TrustedRun.cpp.
#include "HeadlessRun.h"
#include "StartupFixture.h"
#include "app/RunsDialog.h"
#include "changeover/RunJournalStatements.h"
#include "db/RunLock.h"
#include "grid/BrowserModel.h"
#include "suite/ServiceAgreements.h"
#include "support/HookedCommand.h"
#include "support/JournalAudit.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>

namespace {

const QString kCrLfT = QStringLiteral("\r\n");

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
    db.takeRunLock();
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
        fullProtocol().contains("1|Umstellungssperre|" + RunLock().acquireStatement()));

    // A preview goes on meanwhile.
    f.cmdShowData[5]->click();
    EXPECT_GT(f.ctlBrowser->model()->rowCount(), 0);
    db.releaseRunLock();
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
    // The check after the run names what the stop left split: the categories not moved, and the
    // agreements that category 1's orders took to office 2 while their orders stayed.
    const QString closing = MessageBoxService::last().text;
    EXPECT_TRUE(closing.contains(kCrLfT + "Nachprüfung der Umstellung Nr. 1: 11 Abweichungen (5 bei der "
                                          "Quellkanzlei geblieben, 6 Servicevereinbarung bei anderer Kanzlei); siehe "
                                          "Protokoll."
                                 + kCrLfT))
        << closing.toStdString();
    EXPECT_EQ(closing.section(kCrLfT + "Nachprüfung", 0, 0) + kCrLfT + closing.section(kCrLfT, -1),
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

} // namespace
