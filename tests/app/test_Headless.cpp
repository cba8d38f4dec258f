// The headless driver as scripts use it, as a process of its own: the exit codes of a refused
// run, the run lock freed by the server when a run is killed, a killed run finished at the next
// start exactly as an undisturbed run would have synchronised, and an undo.
#include "HeadlessRun.h"
#include "changeover/RunJournalStatements.h"
#include "StartupFixture.h"
#include "db/RunLock.h"
#include "support/JournalAudit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>
#include <set>

namespace {

class Headless : public StartupFixture {
protected:
    void SetUp() override
    {
        StartupFixture::SetUp();
        db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    }

    // Starts the driver on a database's suite home with the demo login.
    static void start(QProcess &p, const TestDatabase &on, const QStringList &args,
                      const QString &password = QString::fromUtf8(Password))
    {
        HeadlessRun::start(p, on, password, args);
    }
    static int runToEnd(const TestDatabase &on, const QStringList &args, QString *out = nullptr,
                        QString *errOut = nullptr, const QString &password = QString::fromUtf8(Password))
    {
        return HeadlessRun::run(on, password, args, out, errOut);
    }
    static QStringList changeover(const QString &categories)
    {
        return {"--von=1", "--auf=2", "--kategorien=" + categories, "--umstellung"};
    }
    // Waits up to 60 s for a condition on the database, polling.
    static bool waitFor(const std::function<bool()> &condition)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            if (condition())
                return true;
            QThread::msleep(10);
        }
        return false;
    }
    static QString syncFingerprint(const TestDatabase &on) { return HeadlessRun::syncFingerprint(on); }
    // The moved tables and the synchronisation that an undisturbed run of these categories leaves
    // behind on a fresh copy.
    QString undisturbedRun(const QString &categories) const
    {
        TestDatabase reference;
        HeadlessRun::runUndisturbed(reference, db, Password, categories);
        return JournalAudit::movedTablesChecksum(reference) + " | " + syncFingerprint(reference);
    }
    // The protocol file of this test's newest program start.
    QString newestProtocol() const
    {
        const QFileInfoList files =
            QDir(db.home().protocolDir()).entryInfoList({"VemoKanzleiumstellung_*.log"}, QDir::Files, QDir::Time);
        return files.isEmpty() ? QString() : files.first().filePath();
    }
};

// A run refused because another session holds the run lock ends with 4, one refused because the
// journal's tables are missing with 6; neither changes anything.
TEST_F(Headless, ARefusedRunEndsWithAnExitCodeOfItsOwn)
{
    const QString before = JournalAudit::movedTablesChecksum(db);
    db.takeRunLock();
    EXPECT_EQ(runToEnd(db, changeover("0,5")), 4);
    db.releaseRunLock();
    db.exec("DROP TABLE dbo.tumstellungzeile, dbo.tumstellungid, dbo.tumstellunglauf");
    EXPECT_EQ(runToEnd(db, changeover("0,5")), 6);
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
}

// A run killed while it waits for rows another program holds: the server frees the run lock with
// the killed program's session at once, and the next run goes ahead.
// A wrong [Datenbank] does not stop the program before it starts: the settings are read once at
// start-up, and the section's error comes where the database is first needed, with its German text,
// the exit code of a program that did not start and a protocol with only its opening entry.
TEST_F(Headless, AWrongDatabaseSectionIsSaidWhereTheDatabaseIsFirstNeeded)
{
    QFile ini(db.home().mainIniFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[Datenbank]\nTreiber=XYZ\nDatenbank=x\n");
    ini.close();
    const QStringList before = QDir(db.home().protocolDir()).entryList(QDir::Files);
    QString err;
    EXPECT_EQ(runToEnd(db, {"--umstellungen"}, nullptr, &err), 1);
    QStringList added = QDir(db.home().protocolDir()).entryList(QDir::Files);
    for (const QString &f : before)
        added.removeAll(f);
    ASSERT_EQ(added.size(), 1) << added.join(' ').toStdString();
    EXPECT_TRUE(err.contains("Das Programm ist nicht gestartet (Anmeldung oder Start fehlgeschlagen).\n"
                             "Problembericht: -2147220991 Der Datenbanktreiber \"XYZ\" wird nicht unterstützt "
                             "(Schlüssel Treiber: QPSQL oder QODBC). Bitte im Abschnitt [Datenbank] der Datei "
                             + db.home().mainIniFile() + " eintragen."))
        << err.toStdString();
    QStringList entries;
    for (const ProtocolEntry &e : ProtocolFormat::readFile(db.home().protocolDir() + "/" + added.first()))
        entries.append(QString::number(e.kind) + "|" + e.texts.join('|'));
    EXPECT_EQ(entries, QStringList{"1|OpenTL||||||"});
}

TEST_F(Headless, TheRunLockGoesWithAKilledRun)
{
    HeadlessRun::HeldRows held(db, "SELECT 1 FROM dbo.person_v4 WHERE ps_id = 102");
    QProcess killed;
    start(killed, db, changeover("0"));
    const auto advisoryLocks = [&] { return db.runLocksHeld(); };
    ASSERT_TRUE(waitFor([&] {
        return db.scalar(
                     "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND usename = 'vemo_app' AND wait_event_type = 'Lock'")
                   .toInt()
               > 0;
    })) << killed.readAllStandardError().toStdString()
        << killed.readAllStandardOutput().toStdString();
    EXPECT_EQ(advisoryLocks(), 1);
    killed.kill(); // SIGKILL
    killed.waitForFinished();
    EXPECT_TRUE(waitFor([&] { return advisoryLocks() == 0; })) << "the lock is not freed";
    held.release();

    EXPECT_EQ(runToEnd(db, changeover("0")), 0);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.person_v4 WHERE flzustkanzlei = 2").toInt(), 6);
}

// SIGTERM during a run is "Abbrechen": the statement that waits for a locked row finishes once the
// row is free, no further one is sent, what moved is synchronised, and the driver ends with 5.
TEST_F(Headless, SigtermDuringARunStopsItBetweenStatements)
{
    HeadlessRun::HeldRows held(db, "SELECT 1 FROM dbo.tauftrag WHERE idauftrag = 5006");
    QProcess run;
    start(run, db, changeover("0,5,6"));
    ASSERT_TRUE(waitFor([&] {
        return db.scalar(
                     "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND usename = 'vemo_app' AND wait_event_type = 'Lock'")
                   .toInt()
               > 0;
    }));
    run.terminate(); // SIGTERM
    QThread::msleep(500);
    held.release();
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 5) << run.readAllStandardError().toStdString();

    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tauftrag WHERE idauftrag = 5006 AND flkanzlei = 2").toInt(), 1)
        << "the statement that ran finished";
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.kunden_v4 WHERE ps_id_mandant = 1").toInt(), 3) << "no further step";
    EXPECT_EQ(db.scalar("SELECT zustand || '/' || syncstand FROM dbo.tumstellunglauf WHERE laufid = 1").toString(),
              "3/2");
    EXPECT_EQ(db.ints("SELECT ps_nr FROM dbo.tportalausgang ORDER BY 1"), (QList<qint64>{10101, 10102, 10106, 10108}));
}

// Killed at several moments of a full run: the next start, told to synchronise only, finishes the
// killed run without its rest, and the portal and the service agreements then hold what an
// undisturbed run of the same moves leaves behind.
TEST_F(Headless, AKilledRunIsFinishedAsAnUndisturbedRunWouldHaveSynchronised)
{
    struct Moment {
        const char *name;
        const char *entry; // kill once the protocol file holds this text as often as `times` (tab-separated)
        int times;
        int state; // of the run once finished: stopped amid its steps, or done
    };
    for (const Moment m : {Moment{"im zweiten Schritt", "\tmConvertAufArtZust\t", 1, 3},
                           Moment{"im fünften Schritt", "\tUmstellungsjournal\tBEGIN TRANSACTION", 5, 3},
                           Moment{"nach dem Portal", "\tmSendMandantenToZez\t", 1, 2}}) {
        SCOPED_TRACE(m.name);
        TestDatabase on;
        on.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
        // The demo login of this copy gets the test's password as well.
        on.execSuite(
            QStringLiteral("UPDATE dbo.tMitarbeiterLogin SET PasswortHash = '%1' WHERE Benutzer = 'demo'")
                .arg(db.scalar("SELECT PasswortHash FROM dbo.tMitarbeiterLogin WHERE Benutzer = 'demo'::text").toString()));
        QProcess killed;
        start(killed, on, changeover("0,1,2,3,4,5,6"));
        const QString dir = on.home().protocolDir();
        const bool reached = waitFor([&] {
            const QFileInfoList files =
                QDir(dir).entryInfoList({"VemoKanzleiumstellung_*.log"}, QDir::Files, QDir::Time);
            if (files.isEmpty())
                return false;
            QFile f(files.first().filePath());
            return f.open(QIODevice::ReadOnly)
                   && QString::fromUtf8(f.readAll()).count(QString::fromUtf8(m.entry)) >= m.times;
        });
        killed.kill();
        killed.waitForFinished();
        ASSERT_TRUE(reached);

        if (m.state == 3 && m.times == 1) {
            // Listing the runs leaves it alone; finishing it waits while another program holds
            // the lock.
            QString list;
            EXPECT_EQ(runToEnd(on, {"--umstellungen"}, &list), 0);
            EXPECT_TRUE(list.contains("\tunterbrochen")) << list.toStdString();
            on.takeRunLock();
            EXPECT_EQ(runToEnd(on, {"--abschliessen"}), 4);
            on.releaseRunLock();
        }
        // Finishing it without its rest: the driver answers the offer Yes.
        EXPECT_EQ(runToEnd(on, {"--abschliessen", "--nur-synchronisieren"}), 0);
        EXPECT_EQ(on.scalar("SELECT zustand FROM dbo.tumstellunglauf WHERE art = 'U'").toInt(), m.state);

        // The same moves, undisturbed: the categories of the steps the journal holds (steps commit
        // in order, so all up to the last one).
        const qint64 last = on.scalar("SELECT coalesce(max(schritt), 0) FROM dbo.tumstellungzeile").toLongLong();
        const int stepCategory[] = {0, 1, 2, 3, 4, 5, 6, 6};
        QStringList categories;
        for (qint64 s = 1; s <= last; ++s)
            if (!categories.contains(QString::number(stepCategory[s - 1])))
                categories << QString::number(stepCategory[s - 1]);
        TestDatabase reference;
        reference.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
        reference.execSuite(
            QStringLiteral("UPDATE dbo.tMitarbeiterLogin SET PasswortHash = '%1' WHERE Benutzer = 'demo'")
                .arg(db.scalar("SELECT PasswortHash FROM dbo.tMitarbeiterLogin WHERE Benutzer = 'demo'::text").toString()));
        if (!categories.isEmpty()) {
            EXPECT_EQ(runToEnd(reference, changeover(categories.join(','))), 0);
        }
        EXPECT_EQ(syncFingerprint(on), syncFingerprint(reference)) << "steps " << categories.join(',').toStdString();
    }
}

// The list of runs and an undo through the driver: the moved tables are as before.
TEST_F(Headless, ListsTheRunsAndUndoesOne)
{
    const QString before = JournalAudit::movedTablesChecksum(db);
    ASSERT_EQ(runToEnd(db, changeover("0,1,2,3,4,5,6")), 0);
    QString list;
    ASSERT_EQ(runToEnd(db, {"--umstellungen"}, &list), 0);
    const QStringList lines = list.trimmed().split('\n').filter("\t");
    ASSERT_EQ(lines.size(), 2) << list.toStdString();
    EXPECT_TRUE(lines.at(1).startsWith("1\t"));
    EXPECT_TRUE(lines.at(1).endsWith("\t4\t10\t6\tabgeschlossen\t\t\t1 Abweichung")) << lines.at(1).toStdString();

    EXPECT_EQ(runToEnd(db, {"--rueckgaengig=1"}), 0);
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
    EXPECT_EQ(runToEnd(db, {"--rueckgaengig=1"}), 3) << "a run undone already";
}

// --auswirkung lists what a run would leave at office 1 and changes nothing; --pruefen checks a run:
// 3 with the deviation named, 0 once it is mended, 2 for a number that names no run it can check.
TEST_F(Headless, ShowsWhatStaysBehindAndChecksARun)
{
    const QString before = JournalAudit::movedTablesChecksum(db);
    QString out, errText;
    ASSERT_EQ(runToEnd(db, {"--von=1", "--kategorien=0,1,2,3,4,5,6", "--auswirkung"}, &out, &errText), 0)
        << errText.toStdString();
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tUmstellungLauf").toInt(), 0);
    EXPECT_TRUE(errText.contains("Auswirkung: Es bleiben bei Kanzlei Nr. 1: ")) << errText.toStdString();
    const QStringList lines = out.trimmed().split('\n').filter("\t");
    ASSERT_GT(lines.size(), 1);
    EXPECT_EQ(lines.first(), "Kategorie\tMandant\tName\tSchlüssel\tGrund");
    // The ended standing order, left by its option box.
    EXPECT_EQ(lines.filter(QRegularExpression("^Vorschuss-Pauschalen\t[0-9]+\t[^\t]*\t1003\tbeendet ")).size(), 1)
        << out.toStdString();

    ASSERT_EQ(runToEnd(db, changeover("0,1,2,3,4,5,6")), 0);
    ASSERT_EQ(runToEnd(db, {"--pruefen=1"}, &out, &errText), 3);
    EXPECT_TRUE(errText.contains("Meldung: Nachprüfung der Umstellung Nr. 1: 1 Abweichung (1 Servicevereinbarung "
                                 "bei anderer Kanzlei); siehe Protokoll. / – tServicevereinbarung Id 2 zeigt auf "
                                 "Kanzlei 2, ihr Dauerauftrag idDA 1003 liegt bei Kanzlei 1."))
        << errText.toStdString();
    db.exec("UPDATE dbo.tServicevereinbarung SET flKanzlei = 1 WHERE id = 2");
    ASSERT_EQ(runToEnd(db, {"--pruefen=1"}, &out, &errText), 0) << errText.toStdString();
    EXPECT_TRUE(errText.contains("Meldung: Nachprüfung der Umstellung Nr. 1: in Ordnung."));
    EXPECT_EQ(runToEnd(db, {"--pruefen=9"}, &out, &errText), 2);
    EXPECT_TRUE(errText.contains("kennt keine Umstellung Nr. 9")) << errText.toStdString();
    ASSERT_EQ(runToEnd(db, {"--umstellungen"}, &out), 0);
    EXPECT_TRUE(out.trimmed().split('\n').filter("\t").at(1).endsWith("\tin Ordnung")) << out.toStdString();
}

// The portal refuses the clients of an undo (the heartbeat goes stale while the rows are set back):
// the undo ends with problems (3), says so, and the run stays "teilweise rückgängig gemacht" until a
// second undo hands the clients over.
TEST_F(Headless, AnUndoWhoseClientsThePortalRefusedIsProblemsAndCanBeDoneAgain)
{
    ASSERT_EQ(runToEnd(db, changeover("0")), 0);
    db.exec("CREATE FUNCTION dbo.vk_test_stale() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ BEGIN "
            "UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() - interval '1 hour'; RETURN NULL; END $$");
    db.exec("CREATE TRIGGER vk_test_stale AFTER UPDATE ON dbo.person_v4 FOR EACH STATEMENT EXECUTE FUNCTION "
            "dbo.vk_test_stale()");
    const int batches = db.scalar("SELECT count(DISTINCT stapel) FROM dbo.tportalausgang").toInt();
    QString err;
    EXPECT_EQ(runToEnd(db, {"--rueckgaengig=1"}, nullptr, &err), 3);
    EXPECT_TRUE(err.contains("das Online-Portal wurde über die zurückgesetzten Mandanten nicht informiert"))
        << err.toStdString();
    EXPECT_EQ(db.scalar("SELECT count(DISTINCT stapel) FROM dbo.tportalausgang").toInt(), batches);
    QString list;
    ASSERT_EQ(runToEnd(db, {"--umstellungen"}, &list), 0);
    EXPECT_TRUE(list.contains("\tteilweise rückgängig gemacht\t")) << list.toStdString();

    db.exec("DROP TRIGGER vk_test_stale ON dbo.person_v4");
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    EXPECT_EQ(runToEnd(db, {"--rueckgaengig=1"}), 0);
    EXPECT_EQ(db.scalar("SELECT count(DISTINCT stapel) FROM dbo.tportalausgang").toInt(), batches + 1);
    EXPECT_EQ(db.scalar("SELECT zustand FROM dbo.tumstellunglauf WHERE laufid = 1").toInt(),
              int(RunJournalStatements::Undone));
}

// The case: a run of all seven categories killed (SIGKILL) while its third step waits for
// rows another program holds. --abschliessen moves the rest for the run's own choice and then
// synchronises everything: the tables and the synchronisation are those of an undisturbed run, and
// the run is finished. With --nur-synchronisieren the rest stays, the run is "abgebrochen", and
// --wiederholen=NR moves it later as a run of its own.
TEST_F(Headless, AKilledRunIsFinishedWithItsRestOrRepeatedLater)
{
    const QString undisturbed = undisturbedRun("0,1,2,3,4,5,6");

    for (const bool onlySync : {false, true}) {
        SCOPED_TRACE(onlySync ? "nur synchronisieren, dann wiederholen" : "Rest umstellen");
        TestDatabase on;
        on.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
        HeadlessRun::copyLogin(db, on);
        HeadlessRun::HeldRows held(on, "SELECT 1 FROM dbo.tdauerauftrag WHERE idda = 1001");
        QProcess killed;
        start(killed, on, changeover("0,1,2,3,4,5,6"));
        ASSERT_TRUE(waitFor([&] {
            return on.scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND usename = "
                             "'vemo_app' AND wait_event_type = 'Lock'")
                       .toInt()
                   > 0;
        })) << killed.readAllStandardError().toStdString();
        killed.kill(); // SIGKILL
        killed.waitForFinished();
        held.release();
        ASSERT_EQ(on.scalar("SELECT zustand FROM dbo.tumstellunglauf WHERE laufid = 1").toInt(), 1);

        QString err;
        if (!onlySync) {
            EXPECT_EQ(runToEnd(on, {"--abschliessen"}, nullptr, &err), 0);
            EXPECT_TRUE(err.contains("Vorschuss-Pauschalen: nicht ausgeführt")) << err.toStdString();
            EXPECT_EQ(on.scalar("SELECT zustand FROM dbo.tumstellunglauf WHERE laufid = 1").toInt(), 2);
        } else {
            EXPECT_EQ(runToEnd(on, {"--abschliessen", "--nur-synchronisieren"}, nullptr, &err), 0);
            EXPECT_EQ(on.scalar("SELECT zustand FROM dbo.tumstellunglauf WHERE laufid = 1").toInt(), 3);
            EXPECT_EQ(on.scalar("SELECT count(*) FROM dbo.kunden_v4 WHERE ps_id_mandant = 1").toInt(), 3);
            QString list;
            EXPECT_EQ(runToEnd(on, {"--umstellungen"}, &list), 0);
            EXPECT_TRUE(list.contains("\tabgebrochen")) << list.toStdString();
            EXPECT_EQ(runToEnd(on, {"--wiederholen=1"}, nullptr, &err), 0);
            EXPECT_EQ(on.scalar("SELECT art || '/' || bezuglaufid || '/' || zustand FROM dbo.tumstellunglauf WHERE "
                                "bezuglaufid = 1 AND art = 'U'")
                          .toString(),
                      "U/1/2");
        }
        EXPECT_EQ(JournalAudit::movedTablesChecksum(on) + " | " + syncFingerprint(on), undisturbed);
    }
}

// A step held by a lock until its timeout fails; the run ends normally with that step failed.
// --wiederholen moves the failed step as a run of its own, and the tables are then those of an
// undisturbed run.
TEST_F(Headless, AStepThatTimedOutOnALockIsRepeated)
{
    const QString undisturbed = undisturbedRun("0,5,6");

    QFile ini(db.home().mainIniFile());
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("Sperrwartezeit=1\n");
    ini.close();
    HeadlessRun::HeldRows held(db, "SELECT 1 FROM dbo.tauftrag WHERE idauftrag = 5006");
    QString err;
    EXPECT_EQ(runToEnd(db, changeover("0,5,6"), nullptr, &err), 3);
    held.release();
    EXPECT_TRUE(err.contains("Aufträge: fehlgeschlagen")) << err.toStdString();
    ASSERT_EQ(db.scalar("SELECT zustand FROM dbo.tumstellunglauf WHERE laufid = 1").toInt(), 2);

    EXPECT_EQ(runToEnd(db, {"--wiederholen=1"}, nullptr, &err), 0);
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db) + " | " + syncFingerprint(db), undisturbed);
    // Nothing is left to repeat.
    EXPECT_NE(runToEnd(db, {"--wiederholen=1"}), 0);
}

// The scheduler's heartbeat goes stale during the run: the portal refuses the clients, the driver
// says that the portal has not been told and ends with 3, and the run stays open for completion;
// --abschliessen hands the clients over once the scheduler is back.
TEST_F(Headless, ARefusedPortalHandoverIsFinishedLater)
{
    db.exec("CREATE FUNCTION dbo.vk_test_stale() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ BEGIN "
            "UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() - interval '1 hour'; RETURN NULL; END $$");
    db.exec("CREATE TRIGGER vk_test_stale AFTER UPDATE ON dbo.person_v4 FOR EACH STATEMENT EXECUTE FUNCTION "
            "dbo.vk_test_stale()");
    QString err;
    EXPECT_EQ(HeadlessRun::run(db, Password,
                               {"--von=1", "--auf=2", "--mandanten=10101", "--kategorien=0", "--umstellung"}, nullptr,
                               &err),
              3);
    EXPECT_TRUE(err.contains("Das Online-Portal wurde über die umgestellten Mandanten nicht informiert"))
        << err.toStdString();
    EXPECT_EQ(db.scalar("SELECT zustand || '/' || syncstand FROM dbo.tumstellunglauf WHERE laufid = 1").toString(),
              "1/0");
    db.exec("DROP TRIGGER vk_test_stale ON dbo.person_v4");
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    EXPECT_EQ(runToEnd(db, {"--abschliessen"}), 0);
    EXPECT_EQ(db.ints("SELECT ps_nr FROM dbo.tportalausgang ORDER BY 1"), (QList<qint64>{10101}));
    EXPECT_EQ(db.scalar("SELECT zustand || '/' || syncstand FROM dbo.tumstellunglauf WHERE laufid = 1").toString(),
              "2/2");
}

// Every number option is checked as the window's field checks it: one that the window would not
// take (a letter for a digit, a sign, a year beyond the picker's, a time that is no number of
// seconds, an empty list that would mean every client) ends with 2 and a German message that
// names the option, before the program starts: nothing is written.
TEST_F(Headless, ANumberTheWindowWouldNotTakeEndsWithTwoAndWritesNothing)
{
    const QString before = JournalAudit::movedTablesChecksum(db);
    const QStringList run = {"--von=1", "--auf=2", "--kategorien=5", "--umstellung"};
    const QStringList preview = {"--von=1", "--vorschau=5"};
    struct Case {
        QStringList args;
        const char *message; // a part of what stderr says
    };
    const Case cases[] = {
        {run + QStringList{"--jahr=2O23"}, "--jahr: Nur Zahlen von 0 bis 2099 sind erlaubt."},
        {run + QStringList{"--jahr=-5"}, "--jahr: Nur Zahlen von 0 bis 2099 sind erlaubt."},
        {run + QStringList{"--jahr=2100"}, "--jahr: Der Wert darf höchstens 2099 sein."},
        {run + QStringList{"--jahr= 2023"}, "--jahr: Nur Zahlen"},
        {preview + QStringList{"--zeitlimit=1e12"}, "--zeitlimit"},
        {preview + QStringList{"--zeitlimit=nan"}, "--zeitlimit"},
        {preview + QStringList{"--zeitlimit=100000"}, "--zeitlimit"},
        {{"--von=1x", "--auf=2", "--kategorien=5", "--umstellung"}, "--von"},
        {{"--von=1", "--auf=+2", "--kategorien=5", "--umstellung"}, "--auf"},
        {run + QStringList{"--mandanten=10101,,10104"}, "--mandanten"},
        {run + QStringList{"--mandanten="}, "--mandanten"},
        {run + QStringList{"--mandanten=10101,-1"}, "--mandanten"},
        {{"--von=1", "--auf=2", "--kategorien=0,x", "--umstellung"}, "--kategorien"},
        {{"--von=1", "--auf=2", "--kategorien=7", "--umstellung"}, "--kategorien"},
        {{"--von=1", "--vorschau=8"}, "--vorschau"},
        {{"--rueckgaengig=0"}, "--rueckgaengig"},
        {{"--rueckgaengig=1.5"}, "--rueckgaengig"},
        {preview + QStringList{"--sortieren=0"}, "--sortieren"},
        {run + QStringList{"--von=3"}, "--von"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString err;
        EXPECT_EQ(runToEnd(db, c.args, nullptr, &err), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message))) << err.toStdString();
    }
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tumstellunglauf").toInt(), 0);
    EXPECT_EQ(QDir(db.home().protocolDir()).entryList(QDir::Files), QStringList()) << "the program did not start";
}

// The exit codes, one case each, as the driver's help and docs/headless.md list them; the two
// tables are the same.
TEST_F(Headless, TheExitCodesAreTheOnesTheHelpAndTheDocsList)
{
    QString help;
    ASSERT_EQ(runToEnd(db, {"--help"}, &help), 0);
    QFile docFile(VK_SOURCE_DIR "/docs/headless.md");
    ASSERT_TRUE(docFile.open(QIODevice::ReadOnly));
    QMap<int, QString> docs;
    static const QRegularExpression docRow(QStringLiteral("^\\| (\\d) \\| ([^|]+) \\|"));
    for (const QString &line : QString::fromUtf8(docFile.readAll()).split('\n'))
        if (const auto m = docRow.match(line); m.hasMatch())
            docs.insert(m.captured(1).toInt(), m.captured(2).trimmed());
    ASSERT_EQ(docs.keys(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (auto it = docs.cbegin(); it != docs.cend(); ++it)
        EXPECT_TRUE(help.contains(QStringLiteral("  %1  %2").arg(it.key()).arg(it.value())))
            << it.key() << " " << it.value().toStdString() << "\n"
            << help.toStdString();

    const auto lastRun = [this] { return db.scalar("SELECT max(laufid) FROM dbo.tumstellunglauf").toInt(); };
    struct Case {
        const char *name;
        std::function<QStringList()> args;
        int code;
        const char *err = ""; // a part of stderr
        std::function<void()> before = {};
        std::function<void()> after = {};
        QString password = QString::fromUtf8(Password);
        const char *notInErr = "No such file"; // no English cause
    };
    const QString csvDir = db.home().root() + "/fehlt";
    const Case cases[] = {
        {"done", [] { return changeover("0"); }, 0},
        // The driver answers once: no count of further attempts.
        {"login_refused",
         [] { return changeover("0"); },
         1,
         "Benutzername oder Passwort ist falsch.",
         {},
         {},
         "falsch",
         "Versuch"},
        {"offices_missing",
         [] {
             return QStringList{"--auf=2", "--kategorien=0", "--umstellung"};
         },
         2, "Wählen Sie die Kanzleien für die Umstellung."},
        {"same_offices",
         [] {
             return QStringList{"--von=1", "--auf=1", "--kategorien=0", "--umstellung"};
         },
         2, "Wählen Sie unterschiedliche Kanzleien"},
        {"unknown_office",
         [] {
             return QStringList{"--von=99", "--auf=2", "--kategorien=0", "--umstellung"};
         },
         2, "Keine Kanzlei mit der Nr. 99"},
        {"unknown_option", [] { return QStringList{"--umstelung"}; }, 2, "Unbekannte Option"},
        {"no_action", [] { return QStringList{"--von=1"}; }, 2, "Bitte genau eine Aktion angeben"},
        {"unknown_run", [] { return QStringList{"--rueckgaengig=99"}; }, 2, "Eine Umstellung Nr. 99 gibt es"},
        {"undo_left_rows_alone", [&] { return QStringList{"--rueckgaengig=" + QString::number(lastRun())}; }, 3, "",
         [&] {
             ASSERT_EQ(runToEnd(db, changeover("5")), 0);
             db.exec("UPDATE dbo.tauftrag SET flkanzlei = 3 WHERE idauftrag = 5006");
         }},
        {"lock_held", [] { return changeover("0"); }, 4, "Es läuft bereits eine Kanzleiumstellung",
         [&] { db.takeRunLock(); },
         [&] { db.releaseRunLock(); }},
        {"preview_stopped",
         [] {
             return QStringList{"--von=1", "--vorschau=5", "--zeitlimit=1"};
         },
         7, "Die Abfrage wurde angehalten",
         [&] {
             db.exec("BEGIN");
             db.exec("LOCK TABLE dbo.tAuftrag IN ACCESS EXCLUSIVE MODE");
         },
         [&] { db.exec("ROLLBACK"); }},
        {"csv_not_written", [&] { return changeover("1") + QStringList{"--protokoll-csv=" + csvDir + "/p.csv"}; }, 8,
         "kann nicht geschrieben werden: Das Verzeichnis"},
        {"no_journal", [] { return changeover("0"); }, 6, "Umstellungsjournals",
         [&] { db.exec("DROP TABLE dbo.tumstellungzeile, dbo.tumstellungid, dbo.tumstellunglauf"); }},
    };
    std::set<int> covered;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        QString err;
        const int code = runToEnd(db, c.args(), nullptr, &err, c.password);
        if (c.after)
            c.after();
        EXPECT_EQ(code, c.code) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.err))) << err.toStdString();
        EXPECT_FALSE(err.contains(QString::fromUtf8(c.notInErr))) << err.toStdString();
        covered.insert(c.code);
    }
    // 5 (stopped by SIGTERM) has its own test above.
    EXPECT_EQ(covered, (std::set<int>{0, 1, 2, 3, 4, 6, 7, 8}));
}

// The list of runs escapes what would break its columns or turn its text around, and shows a
// run that is going on as running.
TEST_F(Headless, TheListOfRunsEscapesItsFieldsAndShowsARunGoingOnAsRunning)
{
    JournalAudit::insertRun(db, 1);
    db.exec(QString::fromUtf8("UPDATE dbo.tumstellunglauf SET benutzer = 'an\tna', rechner = 'pc\u202e7gpj.exe', "
                              "kanzleivontext = '1 Müller\\Söhne' WHERE laufid = 1"));
    db.takeRunLock();
    QString list;
    EXPECT_EQ(runToEnd(db, {"--umstellungen"}, &list), 0);
    db.releaseRunLock();
    const QStringList lines = list.trimmed().split('\n').filter("\t"); // the protocol's path stands below
    ASSERT_EQ(lines.size(), 2) << list.toStdString();
    const QStringList fields = lines.at(1).split('\t');
    ASSERT_EQ(fields.size(), 13) << lines.at(1).toStdString();
    EXPECT_EQ(fields.at(2), "an\\tna");
    EXPECT_EQ(fields.at(3), "pc\\u202E7gpj.exe");
    EXPECT_TRUE(fields.at(4).contains("Müller\\\\Söhne")) << fields.at(4).toStdString();
    EXPECT_EQ(fields.at(9), "läuft");
    // Nobody holds the lock: the run died.
    EXPECT_EQ(runToEnd(db, {"--umstellungen"}, &list), 0);
    EXPECT_EQ(list.trimmed().split('\n').filter("\t").value(1).split('\t').value(9), "unterbrochen")
        << list.toStdString();
}

} // namespace
