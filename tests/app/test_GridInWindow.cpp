// The grid in the real window: its caption says what it shows and when that no longer matches
// the fields, a slow preview can be stopped without freezing the window, and Escape opens the
// protocol viewer only where the user did not mean to close something else.
#include "StartupFixture.h"

#include "grid/BrowserModel.h"
#include "preview/PreviewStatements.h"
#include "widgets/SelectionLookupDialog.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {

namespace PS = PreviewStatements;

class GridInWindow : public StartupFixture {
protected:
    frmKanzleiumstellung &started()
    {
        frmKanzleiumstellung &f = shownWithOffices();
        return f;
    }
    static QList<SelectionEntry> clients(std::initializer_list<std::pair<qint32, qint32>> idAndNr)
    {
        QList<SelectionEntry> out;
        for (const auto &[id, nr] : idAndNr)
            out.append({id, nr, QStringLiteral("Mandant %1").arg(nr), {}});
        return out;
    }
};

TEST_F(GridInWindow, TheCaptionNamesThePreviewAndIsMarkedStaleWhenTheFieldsNoLongerMatch)
{
    frmKanzleiumstellung &f = started();
    EXPECT_EQ(f.ctlBrowser->caption(), "Kanzleien");
    const QString office = "der Kanzlei 1 " + f.ctlKanzleiVon->SelectedName().toString();

    f.cmdShowData[PS::Auftrage]->click();
    EXPECT_EQ(f.ctlBrowser->caption(), "Aufträge " + office + ", alle Mandanten, ab Auftragsjahr 2000");
    f.ctlMandant->selectEntries(clients({{101, 10101}, {104, 10104}}));
    f.cmdShowData[PS::Auftrage]->click();
    EXPECT_EQ(f.ctlBrowser->caption(), "Aufträge " + office + ", Mandanten 10101, 10104, ab Auftragsjahr 2000");
    EXPECT_FALSE(f.ctlBrowser->isStale());

    // Each change of what the preview reads makes it stale; undone, the preview matches again.
    struct Case {
        const char *what;
        std::function<void()> change, undo;
        bool stale;
    };
    const QList<Case> cases = {
        {"Quellkanzlei", [&] { f.ctlKanzleiVon->selectNr(3); }, [&] { f.ctlKanzleiVon->selectNr(1); }, true},
        {"Mandanten",
         [&] {
             f.ctlMandant->selectEntries(clients({{101, 10101}}));
         },
         [&] {
             f.ctlMandant->selectEntries(clients({{101, 10101}, {104, 10104}}));
         },
         true},
        {"Option", [&] { f.chkInklOhneBerechnung->setChecked(true); },
         [&] { f.chkInklOhneBerechnung->setChecked(false); }, true},
        {"Jahr", [&] { f.ctlNumPickerAufJahr->setValue(2010); }, [&] { f.ctlNumPickerAufJahr->setValue(2000); }, true},
        {"unbekannte Mandantennummer", [&] { f.ctlMandant->selectNr(99999); },
         [&] {
             f.ctlMandant->selectEntries(clients({{101, 10101}, {104, 10104}}));
         },
         true},
        // not read by this preview
        {"Zielkanzlei", [&] { f.ctlKanzleiAuf->selectNr(3); }, [&] { f.ctlKanzleiAuf->selectNr(2); }, false},
        {"Vorschuss-Option", [&] { f.chkInklbeendVP->setChecked(true); }, [&] { f.chkInklbeendVP->setChecked(false); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(f.ctlBrowser->isStale(), c.stale);
        if (c.stale) {
            EXPECT_TRUE(f.ctlBrowser->captionText().contains("nicht mehr aktuell"));
        }
        c.undo();
        EXPECT_FALSE(f.ctlBrowser->isStale());
    }

    // The run's question answered No (its rows were counted meanwhile): nothing moved, the
    // preview stays current.
    f.chkSelection[5]->setChecked(true);
    f.chkDatensicherung->setChecked(true);
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    f.cmdFertig->click();
    EXPECT_FALSE(f.ctlBrowser->isStale());

    // A run makes it stale for good; the next preview is fresh.
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    f.cmdFertig->click();
    EXPECT_TRUE(f.ctlBrowser->isStale());
    EXPECT_TRUE(f.ctlBrowser->captionText().contains("vor der Umstellung angezeigt"));
    f.ctlNumPickerAufJahr->setValue(2010);
    f.ctlNumPickerAufJahr->setValue(2000);
    EXPECT_TRUE(f.ctlBrowser->isStale());
    f.cmdShowData[PS::Auftrage]->click();
    EXPECT_FALSE(f.ctlBrowser->isStale());
}

// A preview that waits on a lock of another session: the window stays responsive, Escape stops
// it on the server, nothing ends in a report, and Escape does not open the protocol viewer.
TEST_F(GridInWindow, ASlowPreviewIsStoppedByEscapeWithoutFreezingTheWindow)
{
    frmKanzleiumstellung &f = started();
    db.exec("BEGIN");
    db.exec("LOCK TABLE dbo.tAuftrag IN ACCESS EXCLUSIVE MODE");
    bool responsive = false;
    QTimer::singleShot(ctlBrowser::WaitNoticeMs + 300, &f, [&] {
        responsive = f.ctlBrowser->isLoading() && f.ctlBrowser->statusText().startsWith("Die Abfrage läuft");
        QTest::keyClick(f.cmdShowData[PS::Auftrage], Qt::Key_Escape);
    });
    QElapsedTimer t;
    t.start();
    f.cmdShowData[PS::Auftrage]->click();
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_TRUE(responsive);
    EXPECT_TRUE(f.ctlBrowser->wasStopped());
    EXPECT_EQ(f.ctlBrowser->statusText(), "Die Abfrage wurde angehalten.");
    EXPECT_EQ(f.mlShowData, PS::Auftrage);
    EXPECT_TRUE(protocol().last().startsWith("1|mShowAuftrage|")); // recorded before it ran
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
    EXPECT_TRUE(MessageBoxService::shown().isEmpty());
    EXPECT_EQ(ProtocolViewer::lastOpened(), nullptr);
    db.exec("ROLLBACK");
    f.cmdShowData[PS::Auftrage]->click();
    EXPECT_FALSE(f.ctlBrowser->wasStopped());
    EXPECT_GT(f.ctlBrowser->model()->rowCount(), 0);
}

// Rows that another program holds locked: the line under the grid says so while the preview
// waits (with "Anhalten"), and at the lock timeout the clerk gets a message in plain words (no
// statement, no server text, no problem report) and the protocol the server's answer.
TEST_F(GridInWindow, APreviewHeldByALockSaysSoAndEndsAtTheLockTimeoutInPlainWords)
{
    appendToMainIni("Sperrwartezeit=3");
    frmKanzleiumstellung &f = started();
    db.exec("BEGIN");
    db.exec("LOCK TABLE dbo.tAuftrag IN ACCESS EXCLUSIVE MODE");
    QString line;
    bool stopShown = false;
    QTimer::singleShot(2 * ctlBrowser::LockCheckMs + 300, &f, [&] {
        line = f.ctlBrowser->statusText();
        stopShown = f.ctlBrowser->findChild<QPushButton *>("stop")->isVisible();
    });
    f.cmdShowData[PS::Auftrage]->click();
    db.exec("ROLLBACK");
    // The T-SQL engine has no sys.dm_exec_requests, which tells the wait (docs/database.md): the
    // line says that the query runs, the end comes at the lock timeout all the same.
    EXPECT_EQ(line, TestDatabase::tds() ? QStringLiteral("Die Abfrage läuft … Esc oder „Anhalten“ hält sie an.")
                                        : QString::fromUtf8(ctlBrowser::LockWaitText));
    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(f.lastPreviewLocked());
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    EXPECT_EQ(MessageBoxService::shown().first().text, frmKanzleiumstellung::previewLockedText(3));
    EXPECT_EQ(f.ctlBrowser->statusText(),
              "Die Daten waren länger als die eingestellte Wartezeit gesperrt; die Abfrage wurde abgebrochen.");
    const QStringList p = fullProtocol();
    const QString probe = TestDatabase::tds() ? QStringLiteral("sys.dm_exec_requests WHERE session_id = \\d+ AND "
                                                               "blocking_session_id <> 0")
                                              : QStringLiteral("pg_stat_activity WHERE pid = \\d+ AND wait_event_type = 'Lock'");
    EXPECT_EQ(p.filter(QRegularExpression("^1\\|ctlBrowser Sperrprüfung\\|SELECT COUNT\\(\\*\\) AS vk_wartet FROM " + probe + "$"))
                  .size(),
              1)
        << p.join("\n").toStdString();
    ASSERT_TRUE(p.last().startsWith("2|mShowAuftrage|Fehler: 1222 Ein anderes Programm hält die betroffenen Zeilen"))
        << p.last().toStdString();
    // Once the lock is gone the same preview shows its rows.
    f.cmdShowData[PS::Auftrage]->click();
    EXPECT_FALSE(f.lastPreviewLocked());
    EXPECT_GT(f.ctlBrowser->model()->rowCount(), 0);
}

TEST_F(GridInWindow, EscapeMeantForADialogOrHeldDownDoesNotOpenTheViewer)
{
    frmKanzleiumstellung &f = started();
    // Escape closes the lookup list; a second one right after is for nothing else.
    f.ctlMandant->numberEdit()->setFocus();
    QTest::keyClick(f.ctlMandant->numberEdit(), Qt::Key_Down, Qt::AltModifier);
    SelectionLookupDialog *dlg = f.ctlMandant->lookupDialog();
    ASSERT_NE(dlg, nullptr);
    QTest::keyClick(dlg->searchEdit(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.ctlMandant->lookupDialog(); }));
    QTest::keyClick(f.ctlMandant->numberEdit(), Qt::Key_Escape);
    EXPECT_EQ(ProtocolViewer::lastOpened(), nullptr);
    // The same for the calculator popup of the year picker.
    f.ctlNumPickerAufJahr->edit()->setFocus();
    QTest::keyClick(f.ctlNumPickerAufJahr->edit(), Qt::Key_F4);
    ASSERT_NE(f.ctlNumPickerAufJahr->calculator(), nullptr);
    QTest::keyClick(f.ctlNumPickerAufJahr->calculator(), Qt::Key_Escape);
    QTest::keyClick(f.ctlNumPickerAufJahr->edit(), Qt::Key_Escape);
    EXPECT_EQ(ProtocolViewer::lastOpened(), nullptr);
    // Pressed in the calculator, let go in the window (after the wait for a dialog): the press
    // belonged to the popup.
    QTest::keyClick(f.ctlNumPickerAufJahr->edit(), Qt::Key_F4);
    ASSERT_NE(f.ctlNumPickerAufJahr->calculator(), nullptr);
    QTest::keyPress(f.ctlNumPickerAufJahr->calculator(), Qt::Key_Escape);
    QTest::qWait(frmKanzleiumstellung::EscapeAfterDialogMs + 100);
    QTest::keyRelease(f.ctlNumPickerAufJahr->edit(), Qt::Key_Escape);
    EXPECT_EQ(ProtocolViewer::lastOpened(), nullptr);
    // Just after a fast server sort: the Escape was meant to stop it.
    f.cmdShowData[PS::Auftrage]->click();
    QTest::qWait(frmKanzleiumstellung::EscapeAfterDialogMs + 100);
    f.ctlBrowser->sortOnServer(1, Qt::DescendingOrder);
    QTest::keyClick(f.chkPapierkorb, Qt::Key_Escape);
    EXPECT_EQ(ProtocolViewer::lastOpened(), nullptr);
    // Held down.
    QTest::qWait(frmKanzleiumstellung::EscapeAfterDialogMs + 100);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(f.chkPapierkorb, &repeat);
    EXPECT_EQ(ProtocolViewer::lastOpened(), nullptr);
    // A plain Escape in the window opens it, as designed.
    QTest::keyClick(f.chkPapierkorb, Qt::Key_Escape);
    EXPECT_NE(ProtocolViewer::lastOpened(), nullptr);
}

} // namespace
