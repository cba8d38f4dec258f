// "Ausführen" in the real window: the two warnings, the confirmation, a whole run on the seed
// database with its protocol, and the problem count that a second run still reports.
#include "HeadlessRun.h"
#include "StartupFixture.h"

#include "suite/ServiceAgreements.h"

#include <QProgressBar>
#include <QRegularExpression>
#include <QProgressDialog>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace {

// Each test loads the window, picks the two offices and the categories, clicks "Ausführen" and
// then reads the outcome from the recorded message boxes, the protocol, the cursor changes and the
// database. Answers to the boxes are queued before the click, because the click returns when the
// run and its closing box are over. Tests in which nothing may move take a snapshot first and
// compare it afterwards. The message boxes, cursor changes and problem reports are kept in static
// services, so the order of clearing, queueing and clicking matters.
const QString kCrLfT = QStringLiteral("\r\n");

class Changeover : public StartupFixture {
protected:
    void TearDown() override
    {
        // The creator is set through a static call and would outlast the test that replaced it, so
        // it is emptied here; otherwise later tests would get that test's null component.
        ComponentFactory<ICAuftragCPM>::setCreator({});
        StartupFixture::TearDown();
    }

    // A started window with the backup confirmed (which enables "Ausführen").
    frmKanzleiumstellung &started(int von = 1, int auf = 2)
    {
        frmKanzleiumstellung &f = window();
        f.Form_Load();
        EXPECT_FALSE(f.isUnloaded());
        // 0 leaves the field as loading left it, which the warnings test needs. EXPECT is used
        // here because gtest's ASSERT macros return without a value, and this function returns a
        // reference.
        if (von) {
            EXPECT_TRUE(f.ctlKanzleiVon->selectNr(von));
        }
        if (auf) {
            EXPECT_TRUE(f.ctlKanzleiAuf->selectNr(auf));
        }
        f.chkDatensicherung->setChecked(true);
        // Has to follow loading and selecting: the tests compare the complete list of pointer
        // changes, so one left over from here would fail them.
        CursorService::clearChanges(); // the start-up's own
        return f;
    }

    // Replaces the whole choice instead of adding to it: after tick(f, {6}), tick(f, {0}) leaves
    // category 0 alone. It also takes away a greyed state, so a box that is to be greyed must be
    // set after this call.
    static void tick(frmKanzleiumstellung &f, std::initializer_list<int> indexes)
    {
        for (int i = 0; i < frmKanzleiumstellung::CategoryCount; ++i)
            f.chkSelection[i]->setCheckState(Qt::Unchecked);
        for (int i : indexes)
            f.chkSelection[i]->setCheckState(Qt::Checked);
    }

    static void clickAusfuehren(frmKanzleiumstellung &f)
    {
        // A mouse click on a disabled button does nothing, and the test would then fail later with
        // a misleading message. A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(f.cmdFertig->isVisible() && f.cmdFertig->isEnabled());
        QTest::mouseClick(f.cmdFertig, Qt::LeftButton);
    }

    // "kind|procedure" of the protocol entries from index `from` on.
    QStringList kindsAndProcs(qsizetype from) const
    {
        // `from` is the protocol's length noted before the click, so that entries from loading the
        // window stay out. Cutting off the text leaves, for example, "1|mSendMandantenToZez" from
        // "1|mSendMandantenToZez|Umstellung: 4 Mandanten synchronisiert.".
        QStringList out;
        const QStringList all = protocol();
        for (qsizetype i = from; i < all.size(); ++i)
            out << all[i].section('|', 0, 1);
        return out;
    }

    QList<qint64> state() const
    {
        // Packs six counts into one number, one decimal place each: 3 clients and 2 orders at
        // office 2 give 23. From ten rows on the places run into each other, so the value is meant
        // for comparing before with after, not for reading single counts. The last count takes in
        // the whole portal table, so that a message sent out shows up too.
        return db.ints("SELECT (SELECT count(*) FROM person_v4 WHERE flzustkanzlei = 2)"
                       " + 10 * (SELECT count(*) FROM tauftrag WHERE flkanzlei = 2)"
                       " + 100 * (SELECT count(*) FROM tdauerauftrag WHERE flkanz = 2)"
                       " + 1000 * (SELECT count(*) FROM kunden_v4 WHERE ps_id_mandant = 2)"
                       " + 10000 * (SELECT count(*) FROM tmanaufartkanzmit WHERE flkanz = 2)"
                       " + 100000 * (SELECT count(*) FROM tportalausgang)");
    }
};

TEST_F(Changeover, WarnsWithoutTwoDifferentOfficesAndTouchesNothing)
{
    struct Case {
        int von;
        int auf;
        const char *second;
    };
    // A missing office on either side gives the first text, whichever side it is; the second text
    // needs both sides filled with the same office.
    const Case cases[] = {{0, 0, "Wählen Sie die Kanzleien für die Umstellung."},
                          {1, 0, "Wählen Sie die Kanzleien für die Umstellung."},
                          {0, 2, "Wählen Sie die Kanzleien für die Umstellung."},
                          {2, 2, "Wählen Sie unterschiedliche Kanzleien für die Umstellung."}};
    frmKanzleiumstellung &f = started(0, 0);
    // With all categories ticked and the backup confirmed, the offices are the one thing left that
    // can stop the run.
    tick(f, {0, 1, 2, 3, 4, 5, 6});
    const auto before = state();
    const qsizetype entries = protocol().size();
    // A marker: a click that gets as far as the confirmation replaces this list, as the next test
    // shows. If 999 is still there at the end, the offices were checked before the client
    // selection was read.
    f.malManIds = {999};
    for (const Case &c : cases) {
        // The cases share one window, so both fields are emptied first; otherwise the office 2 of
        // the third case could still stand in a field that the next case means to set itself.
        f.ctlKanzleiVon->clearSelection();
        f.ctlKanzleiAuf->clearSelection();
        if (c.von)
            f.ctlKanzleiVon->selectNr(c.von);
        if (c.auf)
            f.ctlKanzleiAuf->selectNr(c.auf);
        // Cleared for each case, so that the size of 1 below counts the boxes of this one click.
        MessageBoxService::clearShown();
        clickAusfuehren(f);
        ASSERT_EQ(MessageBoxService::shown().size(), 1);
        const auto box = MessageBoxService::last();
        // The two blanks before the line break belong to the expected text.
        EXPECT_EQ(box.text, "Umstellung nicht möglich.  " + kCrLfT + QString::fromUtf8(c.second));
        EXPECT_EQ(box.title, "Vemo Kanzleiumstellung");
        EXPECT_EQ(box.icon, MessageBoxService::Warning);
        EXPECT_EQ(box.buttons, MessageBoxService::Buttons(MessageBoxService::Ok));
    }
    EXPECT_EQ(f.malManIds, ClientIds{999});
    EXPECT_EQ(protocol().size(), entries);
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(CursorService::changes().isEmpty());
}

TEST_F(Changeover, NoToTheConfirmationChangesNothing)
{
    frmKanzleiumstellung &f = started();
    tick(f, {0, 1, 2, 3, 4, 5, 6});
    const auto before = state();
    const qsizetype entries = protocol().size();
    f.malManIds = {999};
    MessageBoxService::clearShown();
    // Queued before the click, since the box opens and is answered while the click is still being
    // handled.
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    clickAusfuehren(f);
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    const auto box = MessageBoxService::last();
    // The question as it was, and under it what each category will move, counted with the
    // UPDATE's own selection (the seed's figures: the rows the steps move, see the step tests),
    // with the options that decide it and the rows that the previews do not show.
    const QStringList counts = {
        "Mandantenstamm: Zust. Kanzlei (Allgemein): 4 Mandanten",
        "Mandantenstamm: Zust. Kanzlei (Auftragswesen): 7 Zuständigkeiten je Auftragsart",
        "Vorschuss-Pauschalen: 3 Daueraufträge",
        "fakturierte, nicht verrechnete Vorschüsse: 4 Aufträge (ab Auftragsjahr 2000)",
        "Serienaufträge: 4 Daueraufträge (davon 2 nicht in der Vorschau: 1 Abrechnungsart 9, 1 ohne Planwerte)",
        "Aufträge: 6 Aufträge (ab Auftragsjahr 2000; davon 1 nicht in der Vorschau: 1 Abrechnungsart 9)",
        "Kundenstamm: 3 Kunden, 3 Bankkontomandate",
        "alle Mandanten der Kanzlei (ohne Mandanten mit Ende-Datum und ohne Mandanten im Papierkorb)"};
    // The closing part lists what stays at office 1, with the reasons in brackets adding up to the
    // number before them: 5 orders are 1 in the bin, 1 of a client with an end date, 1 before the
    // year 2000, 1 without calculation and 1 not yet invoiced. A change to the seed rows therefore
    // has to be carried into both number and reasons.
    EXPECT_EQ(box.text, "Soll die Kanzleiumstellung" + kCrLfT + "von Kanzlei Nr. 1 "
                            + f.ctlKanzleiVon->SelectedName().toString() + kCrLfT + "auf Kanzlei Nr. 2 "
                            + f.ctlKanzleiAuf->SelectedName().toString() + kCrLfT + "ausgeführt werden?" + kCrLfT
                            + kCrLfT + counts.join(kCrLfT) + kCrLfT + kCrLfT
                            + "Es bleiben bei Kanzlei Nr. 1: 3 Mandanten (2 Mandant im Papierkorb, 1 Mandant mit "
                              "Ende-Datum), 3 Zuständigkeiten je Auftragsart (2 Mandant im Papierkorb, 1 Mandant mit "
                              "Ende-Datum), 2 Vorschuss-Pauschalen (1 Mandant mit Ende-Datum, 1 beendet (inkl. "
                              "beendeter Vorschuss-Pauschalen nicht angehakt)), 1 fakturierter, nicht verrechneter "
                              "Vorschuss (1 vor dem Auftragsjahr 2000), 2 Serienaufträge (1 Mandant im Papierkorb, 1 "
                              "beendet (inkl. beendeter Serienaufträge nicht angehakt)), 5 Aufträge (1 Mandant im "
                              "Papierkorb, 1 Mandant mit Ende-Datum, 1 vor dem Auftragsjahr 2000, 1 ohne Berechnung, "
                              "1 nie fakturiert)");
    // The expected text above is built from the same names, so an empty name would match on both
    // sides; this line rules that out.
    EXPECT_FALSE(f.ctlKanzleiVon->SelectedName().toString().isEmpty());
    EXPECT_EQ(box.icon, MessageBoxService::Question);
    EXPECT_EQ(box.buttons, MessageBoxService::Yes | MessageBoxService::No | MessageBoxService::Details);
    // Unlike the box it was, "Nein" is the default: an Enter too many must not start a run.
    EXPECT_EQ(box.defaultButton, MessageBoxService::No);
    EXPECT_TRUE(f.malManIds.isEmpty()); // set from the (empty) client selection before the question
    // The offices are already stored when the question is asked and stay so after "Nein".
    EXPECT_EQ(f.mlKanzleiVon, 1);
    EXPECT_EQ(f.mlKanzleiAuf, 2);
    // Counting the rows for the question leaves no protocol entry either; if there is one, the
    // failure message prints it.
    EXPECT_EQ(protocol().size(), entries) << protocol().mid(entries).join("\n").toStdString();
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(CursorService::changes().isEmpty());
}

TEST_F(Changeover, AFullRunMovesEverythingInOrderAndSynchronises)
{
    frmKanzleiumstellung &f = started();
    tick(f, {6, 5, 4, 3, 2, 1, 0}); // the order of ticking plays no part
    const qsizetype entries = protocol().size();

    // While the run works, the window's thread goes on handling events: the progress window
    // is up, modal, and names the category that runs.
    QSet<QString> texts;
    // Starts true and can only turn false, so one bad sample is enough. By itself it would also
    // stay true if no progress window was ever seen; the checks on `texts` at the end cover that.
    bool modal = true;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QProgressDialog *p = f.changeoverProgress()) {
            texts.insert(p->labelText());
            modal = modal && p->isVisible() && QApplication::activeModalWidget() == p;
        }
    });
    // A short interval, because a step on the small seed database is soon over and its label has
    // to be caught while it shows.
    probe.start(1);

    MessageBoxService::clearShown();
    // The first answer is for the confirmation, the second for the closing question whether to
    // show the protocol.
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    clickAusfuehren(f);
    probe.stop();

    // Turns each problem report into a failure of its own with its text, and lets the remaining
    // checks run.
    for (const auto &r : BSErrorClass::reports())
        ADD_FAILURE() << "Problembericht: " << r.number << " " << r.description.toStdString();
    // The only problems are what the check after the run found: category 1 collected the ended
    // standing order 1003 that category 2 left at office 1, and its agreement went to office 2.
    const QString deviation =
        "tServicevereinbarung Id 2 zeigt auf Kanzlei 2, ihr Dauerauftrag idDA 1003 liegt bei Kanzlei 1.";
    // Read from fullProtocol(), because protocol() does not list the entries of the check: the
    // expected sequence below, taken from protocol(), has none of them.
    EXPECT_EQ(fullProtocol().filter(QRegularExpression("^2\\|")),
              (QStringList{"2|Nachprüfung|" + deviation,
                           "2|Nachprüfung|Nachprüfung der Umstellung Nr. 1: 1 Abweichung (1 Servicevereinbarung bei "
                           "anderer Kanzlei); siehe Protokoll."}));
    ASSERT_EQ(MessageBoxService::shown().size(), 2);
    EXPECT_EQ(MessageBoxService::last().text,
              "Die Umstellung ist abgeschlossen. " + kCrLfT
                  + "Nachprüfung der Umstellung Nr. 1: 1 Abweichung (1 Servicevereinbarung bei anderer Kanzlei); "
                    "siehe Protokoll."
                  + kCrLfT + "– " + deviation + kCrLfT + "Möchten Sie das Protokoll anzeigen?");
    EXPECT_EQ(MessageBoxService::last().icon, MessageBoxService::Question);

    // The steps run by category index, 0 to 6, although they were ticked in reverse. Most collect
    // their ids, then convert, then log the statement; category 1 collects orders and standing
    // orders, and category 6 runs two statements without collecting. The synchronisation follows
    // once after all steps, as it works on the ids gathered by all of them.
    const QStringList expected = {
        "1|mGetMandantNrn",
        "1|mGetMandantNrn Mandantenstamm: Zust. Kanzlei (Allgemein)",
        "1|mConvertMandanten",
        "1|ExecuteSql",
        "1|mGetAuftragIDs",
        "1|mGetAuftragIDs Mandantenstamm: Zust. Kanzlei (Auftragswesen) (Aufträge)",
        "1|mGetDauAuftragIDs",
        "1|mGetDauAuftragIDs Mandantenstamm: Zust. Kanzlei (Auftragswesen) (Vorschuss-Pauschalen + Serienaufträge)",
        "1|mConvertAufArtZust",
        "1|ExecuteSql",
        "1|mGetDauAuftragIDs",
        "1|mGetDauAuftragIDs Vorschuss-Pauschalen",
        "1|mConvertVorschusspauschale",
        "1|ExecuteSql",
        "1|mGetAuftragIDs",
        "1|mGetAuftragIDs fakturierte, nicht verrechnete Vorschüsse (ohne Daueraufträge)",
        "1|mConvertFaktNichtVerrechneteVorschuesse",
        "1|ExecuteSql",
        "1|mGetDauAuftragIDs",
        "1|mGetDauAuftragIDs Serienaufträge",
        "1|mConvertSerienAuftrage",
        "1|ExecuteSql",
        "1|mGetAuftragIDs",
        "1|mGetAuftragIDs Aufträge (ohne Daueraufträge)",
        "1|mConvertAufträge",
        "1|ExecuteSql",
        "1|mConvertKunden kunden_v4",
        "1|ExecuteSql",
        "1|mConvertKunden REt_BankkontoMandat",
        "1|ExecuteSql",
        "1|mSendMandantenToZez",
        "1|mSendKanzleiToServiceagreements",
        "1|mSendKanzleiToServiceagreements"};
    EXPECT_EQ(kindsAndProcs(entries), expected);
    const QStringList all = protocol();
    EXPECT_EQ(
        all.mid(all.size() - 3),
        (QStringList{
            "1|mSendMandantenToZez|Umstellung: 4 Mandanten synchronisiert.",
            "1|mSendKanzleiToServiceagreements|Umstellung: Servicevereinbarung(en) für 15 Daueraufträge umgestellt",
            "1|mSendKanzleiToServiceagreements|Umstellung: Servicevereinbarung(en) für 19 Aufträge umgestellt"}));

    // One portal row for each of the 4 clients that the protocol reports as synchronised.
    EXPECT_EQ(db.ints("SELECT ps_nr FROM tportalausgang ORDER BY 1"), (QList<qint64>{10101, 10102, 10106, 10108}));
    // The seventh agreement in id order stays at office 3: the run moves what belongs to the
    // collected orders, not every agreement.
    EXPECT_EQ(db.ints("SELECT flkanzlei FROM tservicevereinbarung ORDER BY id"),
              (QList<qint64>{2, 2, 2, 2, 2, 2, 3, 2}));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM kunden_v4 WHERE ps_id_mandant = 1").toInt(), 0);
    // The deviation found by the check is logged with kind 2 but is not counted as an error of the
    // run.
    EXPECT_EQ(f.moRun->mlFehlerAnzahl, 0);
    // A run that ends normally empties its id lists; the last test of this file shows that they
    // stay filled after an error.
    EXPECT_TRUE(f.moRun->malMandantNrn.isEmpty() && f.moRun->malAuftragIDs.isEmpty() && f.moRun->malDauAuftragIDs.isEmpty());
    EXPECT_EQ(CursorService::changes(),
              (QList<CursorService::Pointer>{CursorService::Pointer::Hourglass, CursorService::Pointer::Default}));
    EXPECT_EQ(f.changeoverProgress(), nullptr);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(texts.contains("Umstellung läuft: Aufträge …")) << texts.values().join(" / ").toStdString();
    EXPECT_TRUE(texts.contains("Umstellung läuft: Mandantenstamm: Zust. Kanzlei (Allgemein) …"));
}

// A step whose UPDATE waits for rows another program holds locked: the progress window names
// the step and the wait, and its bar shows the steps done, not a full bar.
TEST_F(Changeover, AStepWaitingForALockSaysSoInTheProgressWindow)
{
    // The lock is released after the click has returned, on this same thread, so the run cannot
    // wait for the release. A short lock timeout, set before the window loads, is what ends the
    // wait.
    appendToMainIni("Sperrwartezeit=4");
    frmKanzleiumstellung &f = started();
    tick(f, {5});
    HeadlessRun::HeldRows held(db, "SELECT 1 FROM dbo.tauftrag WHERE idauftrag = 5006");
    QString label, bar;
    // Not a value the test expects, so that the 0 checked below must come from the probe.
    int value = -1;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QProgressDialog *p = f.changeoverProgress();
        // Takes the first sample that shows the wait and ignores later ones, so label, value and
        // bar text belong to the same moment.
        if (!p || !p->labelText().contains("gesperrt") || !label.isEmpty())
            return;
        label = p->labelText();
        value = p->value();
        bar = p->findChild<QProgressBar *>()->text();
    });
    probe.start(50);
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    clickAusfuehren(f);
    probe.stop();
    held.release();
    if (TestDatabase::tds()) {
        // The T-SQL engine has no sys.dm_exec_requests: the probe is asked once, fails, and the
        // window shows the step without the wait (docs/database.md).
        EXPECT_EQ(fullProtocol().filter("|Sperrprüfung|SELECT COUNT(*) AS vk_wartet FROM sys.dm_exec_requests").size(), 1);
        return;
    }
    EXPECT_EQ(label, "Umstellung läuft: Aufträge …\nDie Daten sind von einem anderen Programm gesperrt; es wird "
                     "gewartet …");
    // The value counts finished steps, while the bar's text names the current one: during the
    // first step it is 0 next to "Schritt 1 von 1".
    EXPECT_EQ(value, 0);
    EXPECT_EQ(bar, "Schritt 1 von 1, bisher 0 Datensätze umgestellt");
    EXPECT_EQ(fullProtocol().filter("|Sperrprüfung|SELECT COUNT(*) AS vk_wartet FROM pg_stat_activity").size(), 1);
}

TEST_F(Changeover, TheProblemsNamedAtTheEndAreThoseOfTheRunItself)
{
    // The trigger makes any UPDATE that hits a row of kunden_v4 fail on the server. The mandates
    // are in another table, so the second statement of category 6 can still succeed.
    db.exec("CREATE FUNCTION dbo.vk_test_refuse() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN RAISE EXCEPTION 'Kundenstamm gesperrt'; END $$");
    db.exec(
        "CREATE TRIGGER vk_test_refuse BEFORE UPDATE ON dbo.kunden_v4 FOR EACH ROW EXECUTE FUNCTION dbo.vk_test_refuse()");
    frmKanzleiumstellung &f = started();
    // Serves as a template: section() below takes its first two lines, because the real text puts
    // the list of what did not move between them and the question.
    const QString problems = "Die Umstellung ist abgeschlossen. " + kCrLfT
                             + "Es sind Probleme aufgetreten, die im Protokoll erfasst sind." + kCrLfT
                             + "Möchten Sie das Protokoll anzeigen?";

    tick(f, {6});
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    clickAusfuehren(f);
    // The closing text names the problems and, between them and its question, what did not move.
    const QString closing = MessageBoxService::last().text;
    EXPECT_TRUE(closing.startsWith(problems.section(kCrLfT, 0, 1) + kCrLfT + "Nicht umgestellt:" + kCrLfT
                                   + "Kundenstamm: fehlgeschlagen (Fehler: "))
        << closing.toStdString();
    // The check after the run names the rows the failed statement left at office 1.
    EXPECT_TRUE(closing.contains(", teilweise durchgeführt (3 Datensätze)" + kCrLfT
                                 + "Mit „Fehlgeschlagene Schritte wiederholen …“ unter „Umstellungen …“ lässt sich das "
                                   "für dieselbe Auswahl nachholen."
                                 + kCrLfT + "Nachprüfung der Umstellung Nr. 1: "))
        << closing.toStdString();
    EXPECT_TRUE(closing.endsWith(kCrLfT + "Möchten Sie das Protokoll anzeigen?"))
        << closing.toStdString();
    // Only the failed statement counts, although the check after the run reported as well.
    EXPECT_EQ(f.moRun->mlFehlerAnzahl, 1);
    const QStringList first = protocol();
    const auto failed = std::find_if(first.begin(), first.end(), [](const QString &e) { return e.startsWith("2|"); });
    // Must be fatal: the iterator is dereferenced next, which is not allowed at the end of the
    // list.
    ASSERT_NE(failed, first.end());
    EXPECT_TRUE(failed->startsWith("2|ExecuteSql|Fehler: ")) << failed->toStdString();
    EXPECT_TRUE(failed->contains("Kundenstamm gesperrt"));
    // The mandates' statement still ran after the failed one.
    EXPECT_EQ(first.last(), "1|ExecuteSql|Umstellung: 3 Datensätze umgestellt");

    // Second run: client master only, the customer box greyed (skipped); no new problem, so it
    // ends without naming the first run's.
    tick(f, {0});
    // Comes after tick(), which would reset it. The trigger is still in place, so a fully ticked
    // box would fail again and bring a new problem.
    f.chkSelection[6]->setCheckState(Qt::PartiallyChecked);
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    clickAusfuehren(f);
    // The failed run keeps number 1, so this one is number 2. Its check is in order although
    // customers are still at office 1, since they were not part of this run.
    EXPECT_EQ(MessageBoxService::last().text, "Die Umstellung ist abgeschlossen. " + kCrLfT
                                                  + "Nachprüfung der Umstellung Nr. 2: in Ordnung." + kCrLfT
                                                  + "Möchten Sie das Protokoll anzeigen?");
    // The count starts again with each run; the 1 of the first run is not carried over.
    EXPECT_EQ(f.moRun->mlFehlerAnzahl, 0);
    const QStringList second = kindsAndProcs(first.size());
    EXPECT_EQ(second, (QStringList{"1|mGetMandantNrn", "1|mGetMandantNrn Mandantenstamm: Zust. Kanzlei (Allgemein)",
                                   "1|mConvertMandanten", "1|ExecuteSql", "1|mSendMandantenToZez"}));
}

TEST_F(Changeover, AnErrorInsideTheRunEndsItInTheProblemReport)
{
    // A creator that yields a null pointer makes the component fail when the synchronisation asks
    // for it, after the step's UPDATE has been done. That gives an error in the middle of a run,
    // with changes already in the database.
    ComponentFactory<ICAuftragCPM>::setCreator([] { return std::unique_ptr<ICAuftragCPM>(); });
    frmKanzleiumstellung &f = started();
    tick(f, {4});
    MessageBoxService::clearShown();
    // One answer is enough here, as the run breaks off before the closing question.
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    clickAusfuehren(f);
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    const auto report = BSErrorClass::reports().first();
    EXPECT_EQ(report.number, ErrNo::ComponentCreate);
    // The source grows as the error is passed upwards: it names the method where it arose and ends
    // with the outermost one, mAction, which reports it.
    EXPECT_TRUE(report.source.contains("frmKanzleiumstellung.mSendKanzleiToServiceagreements"));
    EXPECT_TRUE(report.source.endsWith("frmKanzleiumstellung.mAction")) << report.source.toStdString();
    // No closing question; after the report, the note that the run stays open for its completion.
    ASSERT_EQ(MessageBoxService::shown().size(), 2);
    EXPECT_TRUE(MessageBoxService::last().text.startsWith(
        "Die Synchronisation der Umstellung Nr. 1 ist nicht vollständig. Das Online-Portal ist informiert, die "
        "Servicevereinbarungen wurden nicht umgestellt."))
        << MessageBoxService::last().text.toStdString();
    // Pointer and progress window are put back on the error path too; otherwise the user would be
    // left with an hourglass and a modal window.
    EXPECT_EQ(CursorService::pointer(), CursorService::Pointer::Default);
    EXPECT_EQ(f.changeoverProgress(), nullptr);
    // The step's change stays; the arrays keep what they collected until the next run.
    EXPECT_EQ(db.scalar("SELECT flkanz FROM tdauerauftrag WHERE idda = 1010").toInt(), 2);
    // The 4 standing orders are the same number that the confirmation announces for this category
    // in the test above.
    EXPECT_EQ(f.moRun->malDauAuftragIDs.size(), 4);
}

} // namespace
