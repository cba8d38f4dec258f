/*
 * Runs the main window's start sequence against a test database and compares what it leaves
 * behind: protocol lines, message boxes, error reports, recorded component calls, PATH and the
 * state of the window. A test sets up its condition first, through a database statement, a factory
 * creator or the login answer, because Form_Load does the work in one call and reads these on its
 * way. What a failure leads to depends on where it falls: before the login is done the window
 * unloads without having been shown, while a failed parameter read after it is reported and leaves
 * the window open. The later tests start normally and then cover closing, the protocol viewer and
 * the protocol's file name.
 */
#include "StartupFixture.h"

#include "grid/BrowserModel.h"
#include "widgets/OrderCard.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// The designed caption. Additions are appended to it with a leading space, and the tests compare
// the whole text, so a changed word here breaks the header checks of several tests.
const QString kHeader = QStringLiteral("Zur Unterstützung bei einer Kanzleiumstellung. Nur nach Absprache mit dem "
                                       "Vemo-Consulting anwenden! Eine aktuelle Datensicherung muss vorhanden sein.");

// Records the calls of the global objects and passes them on to the real ones.
struct RecordingCheck : IComponentCheck {
    // Points to a list of the test class, which must outlive the recorder. Calls of several
    // recorder instances collect there in one common order.
    QStringList *libraries;
    explicit RecordingCheck(QStringList *l) : libraries(l) {}
    QString DescribeCreate(const QString &library, const QString &statement) override
    {
        // Noted before it is passed on, so a call whose real counterpart throws is recorded as
        // well.
        libraries->append(library);
        return ComponentCheckClass().DescribeCreate(library, statement);
    }
};
struct RecordingParameters : ISystemParameters {
    QList<qint32> *numbers;
    explicit RecordingParameters(QList<qint32> *n) : numbers(n) {}
    QString GetParameter(qint32 nr) override
    {
        // Each read is noted, repeated ones too, and a new SystemParametersClass answers it, so
        // the recorder carries no value over from one read to the next.
        numbers->append(nr);
        return SystemParametersClass().GetParameter(nr);
    }
};

class Startup : public StartupFixture {
protected:
    // Has to run before Form_Load creates the objects, since a creator affects only what is
    // created after it was set. The creators hold this fixture's address and may be used only
    // while it lives.
    void record()
    {
        ComponentFactory<IComponentCheck>::setCreator([this] { return std::make_unique<RecordingCheck>(&libraries); });
        ComponentFactory<ISystemParameters>::setCreator(
            [this] { return std::make_unique<RecordingParameters>(&parameters); });
    }
    QStringList libraries;
    // Numbers in the order they were asked for, with duplicates kept: {159, 156, 156} stands for
    // two separate reads of 156.
    QList<qint32> parameters;
};

TEST_F(Startup, RunsItsStepsInOrderAndProtocolsEachMilestone)
{
    record();
    frmKanzleiumstellung &f = window();
    // Attached before Form_Load, because an aborted start emits unloaded during that call and a
    // later spy would miss it.
    QSignalSpy unloaded(&f, &frmKanzleiumstellung::unloaded);
    f.Form_Load();

    // The descriptions are requested on a start without any failure too, so this list gives the
    // order in which the start reaches its components.
    EXPECT_EQ(libraries, (QStringList{"srvBS.dll", "srvAEProtokoll.dll", "Tlx_Fenu_Sys_Login_Interop.dll",
                                      "QVR_Applications_Global_PortalCOM.dll"}));
    // 159 for the mode; the header does not ask for 156 in the "Kanzlei Online" mode; then the
    // scheduler check and the search path.
    EXPECT_EQ(parameters, (QList<qint32>{159, 156, 156}));
    // A line is kind|procedure|text. An entry with a single text ends in an empty last field, as
    // "1|OpenTL|" does. Comparing whole lists fixes the order and also rules out additional
    // entries.
    EXPECT_EQ(protocol(), (QStringList{
                              "1|OpenTL|",
                              "1|Login|mlMitId = 11",
                              "1|Mit automatischer Anpassung KORVANT Online, Kanzlei Online|",
                              "1|mShowKanzleien|SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien",
                              "1|mbCheckKSDSchedulerIsAvailable|Aufruf von moKsd.CheckLmgIsReachable: Wahr",
                          }));

    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isUnloaded());
    EXPECT_EQ(unloaded.count(), 0);
    EXPECT_EQ(f.mlMitId, 11);
    EXPECT_TRUE(f.moRun->mbKanzleiOnline);
    EXPECT_EQ(f.mlShowData, -1);
    EXPECT_EQ(f.lblHeadlineInfo->text(), kHeader + " Automatische Anpassung KORVANT Online, Kanzlei Online.");
    EXPECT_EQ(f.ctlBrowser->model()->rowCount(), 4); // the four offices of the seed
    EXPECT_TRUE(f.moRun->moKsd);
    EXPECT_TRUE(f.chkDatensicherung->isEnabled());
    // Disabled after a good start as well. What tells this start from one with an unreachable
    // scheduler is chkDatensicherung, which is enabled here.
    EXPECT_FALSE(f.cmdFertig->isEnabled());
    EXPECT_TRUE(MessageBoxService::shown().isEmpty());
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
    EXPECT_EQ(CursorService::pointer(), CursorService::Pointer::Default);
    // Only the front is compared, since the rest of PATH depends on the machine.
    EXPECT_TRUE(QString::fromLocal8Bit(qgetenv("PATH")).startsWith(db.home().dataDir() + "/NG:"));
}

// Failed attempts stand in the protocol as problem entries that name the user, never the password;
// they are no problems of a changeover.
TEST_F(Startup, FailedLoginAttemptsAreWrittenToTheProtocolWithoutThePassword)
{
    int asked = 0;
    LoginInterop::setDelayHandler([](qint32) {});
    LoginInterop::setCredentialsProvider([&asked](LoginCredentials &c, const QString &) {
        // The counter rises before the comparison: calls 1 and 2 supply geheim-1 and geheim-2,
        // call 3 returns false and so gives up the login.
        if (++asked > 2)
            return false;
        c.user = QStringLiteral("demo");
        c.password = QStringLiteral("geheim-%1").arg(asked);
        return true;
    });
    frmKanzleiumstellung &f = window();
    f.Form_Load();
    // The handler belongs to LoginInterop as a whole and not to this window, so it is taken out
    // again before other tests log in.
    LoginInterop::setDelayHandler({});
    EXPECT_TRUE(f.isUnloaded());
    // The exact comparison proves three things: no line contains geheim-1 or geheim-2, each failed
    // attempt has one entry with its running number, and giving up at the third call adds none.
    EXPECT_EQ(protocol(),
              (QStringList{"1|OpenTL|", "2|mbLogin|Anmeldung fehlgeschlagen: Benutzer \"demo\", Fehlversuch 1 in Folge",
                           "2|mbLogin|Anmeldung fehlgeschlagen: Benutzer \"demo\", Fehlversuch 2 in Folge"}));
    EXPECT_EQ(f.moRun->mlFehlerAnzahl, 0);
}

TEST_F(Startup, ARefusedLoginEndsTheProgramWithoutShowingTheWindow)
{
    answerLogin = false;
    frmKanzleiumstellung &f = window();
    QSignalSpy unloaded(&f, &frmKanzleiumstellung::unloaded);
    f.Form_Load();
    // Login was declined, not attempted with wrong data, so there is no entry of kind 2 as in the
    // test above.
    EXPECT_EQ(protocol(), QStringList{"1|OpenTL|"});
    EXPECT_TRUE(f.isUnloaded());
    EXPECT_EQ(unloaded.count(), 1);
    // Counts the shows that happened. isVisible() would tell only the final state and miss a
    // window that appeared briefly.
    EXPECT_EQ(showCounter.shows, 0);
    EXPECT_EQ(f.mlMitId, 0);
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
}

TEST_F(Startup, AFailureBeforeTheLoginIsReportedAndEndsTheProgram)
{
    // The protocol object cannot be created: the report carries the diagnosis.
    ComponentFactory<IAEProtokoll>::setCreator([]() -> std::unique_ptr<IAEProtokoll> {
        // The lambda does nothing but throw, so its return type is written out; deduced, it would
        // be void and not fit a creator that returns a unique_ptr.
        throw VbError(ErrNo::ComponentCreate, "Objekterstellung durch ActiveX-Komponente nicht möglich");
    });
    frmKanzleiumstellung &f = window();
    f.Form_Load();
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    const auto report = BSErrorClass::reports().at(0);
    EXPECT_EQ(report.number, ErrNo::ComponentCreate);
    // The expected fragment holds the library and the creating statement, the same two things
    // DescribeCreate takes as arguments.
    EXPECT_TRUE(report.description.contains(
        "Komponente srvAEProtokoll.dll: Set moProtokoll = New srvAEProtokoll.AEProtokollClass (verfügbar)"))
        << report.description.toStdString();
    EXPECT_TRUE(report.source.contains("Form_Load")) << report.source.toStdString();
    EXPECT_TRUE(f.isUnloaded());
    EXPECT_EQ(showCounter.shows, 0);
}

TEST_F(Startup, AMissingProtocolDirectoryIsReportedByName)
{
    // An ASSERT, because with the folder still in place the start would succeed and the checks
    // below would say nothing about a missing one.
    ASSERT_TRUE(QDir(db.home().protocolDir()).removeRecursively());
    frmKanzleiumstellung &f = window();
    f.Form_Load();
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    // The folder in the platform's form (on Windows with backslashes).
    EXPECT_TRUE(BSErrorClass::reports().at(0).description.contains(QDir::toNativeSeparators(db.home().protocolDir())))
        << BSErrorClass::reports().at(0).description.toStdString();
    EXPECT_TRUE(f.isUnloaded());
    EXPECT_EQ(showCounter.shows, 0);
}

TEST_F(Startup, AFailureAfterTheLoginIsReportedAndTheWindowOpensAsFarAsItGot)
{
    // The login does not need this table, as the Login entry below shows. The first thing to fail
    // is the read of parameter 159 for the header, so the designed caption stays without an
    // addition.
    db.exec("DROP TABLE dbo.tSystemParameter");
    frmKanzleiumstellung &f = window();
    f.Form_Load();
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    EXPECT_TRUE(BSErrorClass::reports().at(0).source.contains("Form_Load"));
    EXPECT_FALSE(f.isUnloaded());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(protocol(), (QStringList{"1|OpenTL|", "1|Login|mlMitId = 11"}));
    EXPECT_EQ(f.lblHeadlineInfo->text(), kHeader);
}

// Parameter 159 decides first: 2 means "Kanzlei Online" and 156 is not needed for the header.
// Otherwise 156 is read, where 2 or 3 gives the shorter addition and other values give none. Both
// are read by their leading number.
TEST_F(Startup, TheHeaderFollowsParameters159And156)
{
    struct Case {
        const char *p159;
        const char *p156;
        const char *appended; // to the designed caption
        const char *entry;    // protocol entry of the header, nullptr: none
        QList<qint32> asked;  // parameters read up to the header
    };
    // Two rows traced: "2x" reads as 2, so the long addition appears whatever 156 holds. "22"
    // reads as 22 and not as 2, so 156 is asked; its 1 adds nothing, and the header writes no
    // protocol entry.
    const Case cases[] = {
        {"2",
         "0",
         " Automatische Anpassung KORVANT Online, Kanzlei Online.",
         "Mit automatischer Anpassung KORVANT Online, Kanzlei Online",
         {159}},
        {" 2",
         "abc",
         " Automatische Anpassung KORVANT Online, Kanzlei Online.",
         "Mit automatischer Anpassung KORVANT Online, Kanzlei Online",
         {159}},
        {"1", "2", " Automatische Anpassung KORVANT Online.", "Mit automatischer Anpassung KORVANT Online", {159, 156}},
        {"Online",
         "3",
         " Automatische Anpassung KORVANT Online.",
         "Mit automatischer Anpassung KORVANT Online",
         {159, 156}},
        {"22", "1", "", nullptr, {159, 156}},
        {"2x",
         "x2",
         " Automatische Anpassung KORVANT Online, Kanzlei Online.",
         "Mit automatischer Anpassung KORVANT Online, Kanzlei Online",
         {159}},
        {"1", "x2", "", nullptr, {159, 156}}, // a text without a leading number counts as 0
        {"", "", "", nullptr, {159, 156}},
    };
    record();
    for (const Case &c : cases) {
        // Names the row in a failure message, as all rows share the same checks. The std::string
        // is needed because two char pointers cannot be joined with +.
        SCOPED_TRACE(std::string(c.p159) + " / " + c.p156);
        db.exec(QString("UPDATE dbo.tSystemParameter SET Wert = '%1' WHERE Nr = 159").arg(c.p159));
        db.exec(QString("UPDATE dbo.tSystemParameter SET Wert = '%1' WHERE Nr = 156").arg(c.p156));
        // The old window goes first, and its protocol object with it, before the folder is
        // emptied. With a new folder and a new window for each row, protocol() returns the entries
        // of this row alone and index 2 below is reliable.
        w.reset();
        QDir(db.home().protocolDir()).removeRecursively();
        QDir().mkpath(db.home().protocolDir());
        // The recorders append to one list for the whole test, so without this the reads of
        // earlier rows would stand in front.
        parameters.clear();
        window().Form_Load();
        frmKanzleiumstellung &f = *w;
        EXPECT_EQ(f.lblHeadlineInfo->text(), kHeader + c.appended);
        const QStringList p = protocol();
        // Guards the access to p[2], which would be out of range after a start that broke off
        // early.
        ASSERT_GE(p.size(), 3);
        // Entries 0 and 1 are OpenTL and Login. Entry 2 is the header's if it added something;
        // otherwise the office query moves up into its place.
        EXPECT_EQ(p[2], c.entry ? QString("1|%1|").arg(c.entry)
                                : QString("1|mShowKanzleien|SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien"));
        // The list also contains the later reads of the scheduler check and the search path, so
        // only its front is compared with the row.
        EXPECT_EQ(parameters.mid(0, c.asked.size()), c.asked);
        EXPECT_TRUE(BSErrorClass::reports().isEmpty());
    }
}

TEST_F(Startup, AnUnreachableSchedulerWarnsAndBlocksTheChangeoverButNotThePreviews)
{
    // The row stays and only its time is moved back, so the check finds a heartbeat that is too
    // old, not a missing one. The time comes from the database's own clock.
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() - interval '1 hour'");
    frmKanzleiumstellung &f = window();
    f.Form_Load();

    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    const auto box = MessageBoxService::last();
    EXPECT_EQ(
        box.text,
        "Der KORVANT Scheduler-Dienst ist nicht erreichbar und wird nicht ausgeführt.\r\n\r\n"
        "Alle Aktionen oder Speicherungen von Stammdatenänderungen, die für die Synchronisation nach KORVANT Online "
        "erforderlich sind, können nur bei gestartetem Dienst durchgeführt werden.\r\n\r\n"
        "Der Dienst muss für die Synchronisation nach KORVANT Online sowie zum Versenden und Empfangen von KORVANT "
        "Sendora Daten gestartet werden.\r\n\r\n"
        "Bitte wenden Sie sich schnellstmöglich an Ihren Systemadministrator, um den KORVANT Scheduler-Dienst wieder "
        "zu starten. Sobald der KORVANT Scheduler wieder erreichbar ist und ausgeführt wird, können Sie die Umstellung "
        "durchführen. Das Ansehen der Daten ist weiterhin möglich.\r\n\r\n"
        "Die Checkbox zur Datensicherung und die Schaltfläche 'Ausführen' werden deaktiviert.");
    EXPECT_EQ(box.title, "Achtung");
    EXPECT_EQ(box.icon, MessageBoxService::Warning);
    EXPECT_EQ(box.buttons, MessageBoxService::Buttons(MessageBoxService::Ok));
    EXPECT_EQ(showCounter.boxesBeforeFirstShow, 0); // the window stood behind the box

    EXPECT_FALSE(f.chkDatensicherung->isEnabled());
    EXPECT_FALSE(f.cmdFertig->isEnabled());
    for (QPushButton *b : f.cmdShowData)
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(f.isVisible());
    // The search path step comes after this check but writes no entry, so the check's result is
    // still the last line.
    EXPECT_EQ(protocol().last(), "1|mbCheckKSDSchedulerIsAvailable|Aufruf von moKsd.CheckLmgIsReachable: Falsch");
    // The search path step still runs.
    EXPECT_TRUE(QString::fromLocal8Bit(qgetenv("PATH")).startsWith(db.home().dataDir() + "/NG:"));
}

TEST_F(Startup, WithoutTheOfficeListTheProgramSaysSoAndEnds)
{
    // The login still works without this right; only the query of the office list is refused. The
    // start ends there with a message box and no error report.
    db.exec("REVOKE SELECT ON dbo.V_QVR_System_Stammdaten_Kanzleien FROM " + db.appRole());
    frmKanzleiumstellung &f = window();
    QSignalSpy unloaded(&f, &frmKanzleiumstellung::unloaded);
    f.Form_Load();
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    EXPECT_EQ(MessageBoxService::last().text,
              "Anmeldung am SQL-Server nicht möglich. Fehlende oder falsche Zugriffsrechte");
    EXPECT_EQ(MessageBoxService::last().icon, MessageBoxService::Information);
    EXPECT_TRUE(f.isUnloaded());
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_EQ(showCounter.shows, 0);
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
    // The entry stands although the query was refused, so the protocol shows the statement that
    // could not be run.
    EXPECT_EQ(protocol().last(), "1|mShowKanzleien|SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien");
    EXPECT_FALSE(f.moRun->moKsd); // the checks did not run
}

TEST_F(Startup, CancelAndClosingReleaseTheObjectsAndIgnoreEveryFailure)
{
    frmKanzleiumstellung &f = window();
    f.Form_Load();
    // Makes sure there is an object to release; otherwise the check for its absence after closing
    // would pass without proving anything.
    ASSERT_TRUE(f.moRun->moKsd);
    struct FailingTL : frmKanzleiumstellung::TLObject {
        int *closes;
        explicit FailingTL(int *c) : closes(c) {}
        void Close() override
        {
            // Counted before the throw, so that failed calls are included in the number checked
            // below.
            ++*closes;
            throw VbError(5, "Close schlägt fehl");
        }
    };
    int closes = 0;
    f.moTL = std::make_unique<FailingTL>(&closes);
    // Taken after the start and before the click, so the later comparison covers closing alone.
    const int linesBefore = int(protocol().size());
    QSignalSpy unloaded(&f, &frmKanzleiumstellung::unloaded);

    // click() runs the connected slots before it returns, so the checks can follow at once without
    // an event loop.
    f.cmdCancel->click();

    EXPECT_TRUE(f.isUnloaded());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(f.moRun->moKsd);
    EXPECT_EQ(closes, 2); // the failed Close left the object; the pass of Form_Unload tries again
    EXPECT_TRUE(MessageBoxService::shown().isEmpty());
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
    EXPECT_EQ(protocol().size(), linesBefore); // closing writes no entry
    EXPECT_TRUE(f.moBSTools);                  // these go with the window object
    EXPECT_TRUE(f.moProtokoll);
}

TEST_F(Startup, ShutdownTerminatesTheOrderCardBeforeReleasingIt)
{
    struct Card : ICAuftrag {
        QStringList *calls;
        explicit Card(QStringList *c) : calls(c) {}
        // The destructor and Terminate write to the same list, which makes their order visible: a
        // release without a prior Terminate would leave "released" in front or alone.
        ~Card() override { calls->append("released"); }
        void Initialize(QObject *, qint32) override {}
        qint32 GetParameterCount() override { return 10; }
        QVariant ShowAuftrag(QVector<qint32> &) override { return {}; }
        void Terminate() override { calls->append("Terminate"); }
    };
    frmKanzleiumstellung &f = window();
    f.Form_Load();
    QStringList calls;
    f.moAk = std::make_unique<Card>(&calls);
    f.cmdCancel->click();
    EXPECT_EQ(calls, (QStringList{"Terminate", "released"}));
    EXPECT_FALSE(f.moAk);
    EXPECT_TRUE(f.isUnloaded());
}

TEST_F(Startup, ClosingTheWindowRunsTheSameSequence)
{
    frmKanzleiumstellung &f = window();
    f.Form_Load();
    ASSERT_TRUE(f.moRun->moKsd);
    QSignalSpy unloaded(&f, &frmKanzleiumstellung::unloaded);
    // close() returns true only if the window accepted the close event, so this also shows that
    // nothing held the closing back.
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(f.isUnloaded());
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(f.moRun->moKsd);
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
    EXPECT_FALSE(f.pbCancel());
}

TEST_F(Startup, TheLogButtonOpensThisRunsProtocolInTheViewer)
{
    frmKanzleiumstellung &f = window();
    f.Form_Load();
    f.cmdLog->click();
    ProtocolViewer *v = ProtocolViewer::lastOpened();
    // An ASSERT, since the pointer is dereferenced right below.
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->windowTitle(), "Protokoll VemoKanzleiumstellung");
    // Compared with fullProtocol(), not with the protocol() that the other tests of this class
    // use.
    EXPECT_EQ(v->shownRows()->rowCount(), fullProtocol().size());
}

TEST_F(Startup, ProtocolFileNameIsTheStartTime)
{
    // The function is static and needs no window or database. Single digits are padded: 2 January
    // 2024, 3:04:05 becomes 20240102-030405, so the names have a fixed length and sort by start
    // time. The second case covers the last second of a year.
    EXPECT_EQ(frmKanzleiumstellung::protocolFileName(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))),
              "VemoKanzleiumstellung_20240102-030405");
    EXPECT_EQ(frmKanzleiumstellung::protocolFileName(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))),
              "VemoKanzleiumstellung_20231231-235959");
}

} // namespace
