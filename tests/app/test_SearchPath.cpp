/*
 * Checks how the suite's NG directory gets to the front of PATH and how the window decides at
 * start-up whether the scheduler is reachable. The path rule is a function of its inputs,
 * including the platform, so one table covers Windows and Linux on either system. The later tests
 * call the window's two check methods directly, without Form_Load, and judge them by the protocol,
 * the process PATH, the pointer changes and whether moKsd was created. Settings come from ini
 * files, so a test that rewrites one reloads the settings before calling a check.
 */
#include "StartupFixture.h"
#include "app/SearchPath.h"

namespace {

// One row of the path table. The windows flag selects the rules to apply, whatever system the test
// runs on. An empty ngPath stands for the default, the folder NG below dataDir.
struct PathCase {
    const char *name;
    bool windows;
    const char *oldPath;
    const char *dataDir;
    const char *ngPath;
    const char *expected; // nullptr: PATH stays as it is
};

// An absolute ngPath is used as it is; anything else is appended to dataDir with one separator,
// which is not doubled if dataDir already ends in it. Under Windows rules a drive or two leading
// backslashes make a path absolute. One backslash does not, so "\NG" yields "Daten\\NG" with both
// separators. The search for an existing entry respects case and accepts the beginning of a longer
// one: NGalt counts as NG. For an empty PATH the Windows result keeps its trailing semicolon,
// while the Linux result has no separator.
const PathCase kCases[] = {
    // Windows rules.
    {"win_default_ng", true, "C:\\Windows", "C:\\Suite\\Daten", "", "C:\\Suite\\Daten\\NG;C:\\Windows"},
    {"win_datadir_with_backslash", true, "C:\\Windows", "C:\\Suite\\Daten\\", "", "C:\\Suite\\Daten\\NG;C:\\Windows"},
    {"win_relative", true, "C:\\Windows", "C:\\Suite\\Daten", "Prog\\NG", "C:\\Suite\\Daten\\Prog\\NG;C:\\Windows"},
    {"win_drive", true, "C:\\Windows", "C:\\Suite\\Daten", "D:\\NG", "D:\\NG;C:\\Windows"},
    {"win_network", true, "C:\\Windows", "C:\\Suite\\Daten", "\\\\server\\share\\NG",
     "\\\\server\\share\\NG;C:\\Windows"},
    {"win_single_backslash_is_relative", true, "C:\\Windows", "C:\\Suite\\Daten", "\\NG",
     "C:\\Suite\\Daten\\\\NG;C:\\Windows"},
    {"win_already_there", true, "C:\\Windows;C:\\Suite\\Daten\\NG;C:\\x", "C:\\Suite\\Daten", "", nullptr},
    {"win_other_case_is_added", true, "c:\\suite\\daten\\ng;C:\\Windows", "C:\\Suite\\Daten", "",
     "C:\\Suite\\Daten\\NG;c:\\suite\\daten\\ng;C:\\Windows"},
    {"win_beginning_of_longer_entry_counts", true, "C:\\Suite\\Daten\\NGalt;C:\\Windows", "C:\\Suite\\Daten", "",
     nullptr},
    {"win_empty_path", true, "", "C:\\Suite\\Daten", "", "C:\\Suite\\Daten\\NG;"},
    {"win_forward_slash_is_relative", true, "", "C:\\Suite\\Daten", "/opt/ng", "C:\\Suite\\Daten\\/opt/ng;"},
    // Linux rules.
    {"lin_default_ng", false, "/usr/bin:/bin", "/srv/suite/daten", "", "/srv/suite/daten/NG:/usr/bin:/bin"},
    {"lin_datadir_with_slash", false, "/usr/bin", "/srv/suite/daten/", "", "/srv/suite/daten/NG:/usr/bin"},
    {"lin_relative", false, "/usr/bin", "/srv/suite/daten", "prog/NG", "/srv/suite/daten/prog/NG:/usr/bin"},
    {"lin_absolute", false, "/usr/bin", "/srv/suite/daten", "/opt/ng", "/opt/ng:/usr/bin"},
    {"lin_windows_forms_are_relative", false, "/usr/bin", "/srv/suite/daten", "D:\\NG",
     "/srv/suite/daten/D:\\NG:/usr/bin"},
    {"lin_already_there", false, "/usr/bin:/srv/suite/daten/NG:/bin", "/srv/suite/daten", "", nullptr},
    {"lin_other_case_is_added", false, "/srv/suite/daten/ng", "/srv/suite/daten", "",
     "/srv/suite/daten/NG:/srv/suite/daten/ng"},
    {"lin_beginning_of_longer_entry_counts", false, "/srv/suite/daten/NG2:/usr/bin", "/srv/suite/daten", "", nullptr},
    {"lin_empty_path_gets_no_empty_entry", false, "", "/srv/suite/daten", "", "/srv/suite/daten/NG"},
};

// Holds no state; it exists to bind the table rows to the test below.
class SearchPathRule : public ::testing::TestWithParam<PathCase> {};

// An empty optional means that PATH needs no change, which differs from a result with an empty
// text. Rows with a null expected value ask for exactly that.
TEST_P(SearchPathRule, PutsTheSuiteDirectoryInFrontOnce)
{
    const PathCase &c = GetParam();
    const std::optional<QString> got = SearchPath::extended(c.oldPath, c.dataDir, c.ngPath, c.windows);
    if (!c.expected)
        EXPECT_FALSE(got.has_value()) << got.value_or("").toStdString();
    else {
        // Reading an empty optional would be undefined, so the test has to stop here if there is
        // no result.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, QString::fromUtf8(c.expected));
    }
}

// The row's name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and needs each name once, so new rows must keep to that.
INSTANTIATE_TEST_SUITE_P(BothPlatforms, SearchPathRule, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- the two start-up checks of the window, on the real components ----------------------

class StartupChecks : public StartupFixture {
protected:
    // The base set-up comes first because freshWindow works with the database and suite folders it
    // provides.
    void SetUp() override
    {
        StartupFixture::SetUp();
        freshWindow();
    }
    // A window with the tools and protocol objects that start-up would have made.
    void freshWindow()
    {
        // The old window has to go before its protocol file is removed and before window() is
        // asked for a new one.
        w.reset();
        // A run never goes on in another run's protocol file: the earlier window's file goes, so
        // the new one has the name that protocol() reads.
        QFile::remove(db.home().protocolDir() + "/" + protocolName() + AEProtokollClass::Extension);
        // These objects are set by hand because Form_Load is not run here. Directory and file name
        // are given before the protocol is activated, so that it writes to the file protocol()
        // reads.
        frmKanzleiumstellung &f = window();
        f.moBSTools = ComponentFactory<IBSTools>::create();
        f.moProtokoll = ComponentFactory<IAEProtokoll>::create();
        f.moProtokoll->SetDirectory(db.home().protocolDir());
        f.moProtokoll->SetFileName(protocolName());
        f.moProtokoll->SetActive(true);
    }
    // Replaces the whole file, so nothing from an earlier case remains. Closing it before the
    // reload makes sure the buffered text is on disk when the settings are read.
    void writeDatenIni(const QByteArray &text)
    {
        QFile f(db.home().dataDir() + "/daten.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        db.reloadSettings();
    }
};

// Every input that could leave a trace is set: the switch would write a protocol line, NGPath
// would change PATH, and the deleted heartbeat row would spoil a real check. The result is still
// true and nothing is touched.
TEST_F(StartupChecks, WithoutThePortalNothingIsCheckedReadOrChanged)
{
    db.exec("UPDATE dbo.tSystemParameter SET Wert = '1' WHERE Nr = 156");
    appendToMainIni("[Sonderfunktion]\nIgnoreSchedulerStatusOnProgStart=1");
    writeDatenIni("[RELATIV]\nNGPath=/opt/ng\n");
    db.exec("DELETE FROM dbo.tSchedulerStatus");
    qputenv("PATH", "/usr/bin");
    frmKanzleiumstellung &f = window();
    EXPECT_TRUE(f.mbCheckKSDSchedulerIsAvailable());
    f.mbCheckAndSetEnvironmentVariable();
    EXPECT_FALSE(f.moRun->moKsd);
    EXPECT_TRUE(protocol().isEmpty());
    EXPECT_EQ(qgetenv("PATH"), "/usr/bin");
    EXPECT_TRUE(CursorService::changes().isEmpty());
}

// The switch is compared as text, not as a number: 01 does not count although its value is 1.
// Quotes preserve blanks, so " 1" and "1 " fail too, while blanks around an unquoted value are
// dropped.
TEST_F(StartupChecks, OnlyTheExactSwitchValue1SkipsTheSchedulerCheck)
{
    struct Case {
        const char *iniLine; // value as written in the file
        bool skipped;
    };
    const Case cases[] = {
        {"IgnoreSchedulerStatusOnProgStart=1", true},
        {"ignoreschedulerstatusonprogstart = 1", true}, // Windows trims around the value
        {"IgnoreSchedulerStatusOnProgStart=\" 1\"", false},
        {"IgnoreSchedulerStatusOnProgStart=\"1 \"", false},
        {"IgnoreSchedulerStatusOnProgStart=01", false},
        {"IgnoreSchedulerStatusOnProgStart=2", false},
        {"IgnoreSchedulerStatusOnProgStart=", false},
    };
    QFile ini(db.home().mainIniFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Each case is written onto this original content, so the file never holds the section of an
    // earlier case as well.
    const QByteArray original = ini.readAll();
    ini.close();
    // The stale heartbeat separates the two paths: a skipped check returns true, a real one false.
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() - interval '1 hour'");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iniLine);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(original + "\n[Sonderfunktion]\n" + c.iniLine + "\n");
        ini.close();
        db.reloadSettings();
        freshWindow(); // a protocol of its own
        // Counting what is already there leaves just the lines written by the check itself, which
        // must be exactly one.
        const int before = int(protocol().size());
        frmKanzleiumstellung &f = window();
        const bool result = f.mbCheckKSDSchedulerIsAvailable();
        const QStringList added = protocol().mid(before);
        ASSERT_EQ(added.size(), 1);
        if (c.skipped) {
            EXPECT_TRUE(result);
            // No portal object is made when the switch applies, so the skip happens before the
            // creation and not just before the query.
            EXPECT_FALSE(f.moRun->moKsd);
            EXPECT_EQ(added[0], "3|mbCheckKSDSchedulerIsAvailable|Scheduler-Dienst wird nicht geprüft --> ini-Schalter "
                                "IgnoreSchedulerStatusOnProgStart gesetzt");
        } else {
            EXPECT_FALSE(result); // the heartbeat is an hour old
            EXPECT_TRUE(f.moRun->moKsd);
            EXPECT_EQ(added[0], "1|mbCheckKSDSchedulerIsAvailable|Aufruf von moKsd.CheckLmgIsReachable: Falsch");
        }
    }
}

// Two calls must give Hourglass, Default, Hourglass, Default: the pointer is reset after each
// check and not only at the end. The same address after the second call shows that the object was
// reused.
TEST_F(StartupChecks, TheHourglassShowsOnlyDuringTheCheckAndThePortalObjectIsMadeOnce)
{
    frmKanzleiumstellung &f = window();
    EXPECT_TRUE(f.mbCheckKSDSchedulerIsAvailable());
    IROTEntrypoint *first = f.moRun->moKsd.get();
    EXPECT_TRUE(f.mbCheckKSDSchedulerIsAvailable());
    EXPECT_EQ(f.moRun->moKsd.get(), first);
    EXPECT_EQ(CursorService::changes(),
              (QList<CursorService::Pointer>{CursorService::Pointer::Hourglass, CursorService::Pointer::Default,
                                             CursorService::Pointer::Hourglass, CursorService::Pointer::Default}));
}

TEST_F(StartupChecks, APortalFailureCarriesThePortalsSourceAndRestoresThePointer)
{
    // Without its table the heartbeat query fails inside the portal object, so the error has to
    // travel through two layers. The source must name both the portal's method and the window's.
    db.exec("DROP TABLE dbo.tSchedulerStatus");
    frmKanzleiumstellung &f = window();
    try {
        f.mbCheckKSDSchedulerIsAvailable();
        // Reached only if nothing was thrown; it ends the test as failed.
        FAIL() << "no error";
    } catch (const VbError &e) {
        EXPECT_TRUE(e.source().contains("QVR_Applications_Global_PortalCOM.ROTEntrypoint.CheckLmgIsReachable"))
            << e.source().toStdString();
        EXPECT_TRUE(e.source().contains("mbCheckKSDSchedulerIsAvailable")) << e.source().toStdString();
    }
    // The hourglass was set before the failing call, so the error path has to reset it as well.
    EXPECT_EQ(CursorService::pointer(), CursorService::Pointer::Default);
}

TEST_F(StartupChecks, AFailedPortalCreationNamesTheComponentAndLeavesNoObject)
{
    // Fails in the creation itself, before any query. The description then has to name the
    // component and the statement that was to create it, and moKsd must stay empty.
    ComponentFactory<IROTEntrypoint>::setCreator([]() -> std::unique_ptr<IROTEntrypoint> {
        throw VbError(ErrNo::ComponentCreate, "Objekterstellung durch ActiveX-Komponente nicht möglich");
    });
    frmKanzleiumstellung &f = window();
    try {
        f.mbCheckKSDSchedulerIsAvailable();
        FAIL() << "no error";
    } catch (const VbError &e) {
        EXPECT_TRUE(e.description().contains("Komponente QVR_Applications_Global_PortalCOM.dll: Set moKsd = New "
                                             "QVR_Applications_Global_PortalCOM.ROTEntrypoint"))
            << e.description().toStdString();
    }
    EXPECT_FALSE(f.moRun->moKsd);
    EXPECT_EQ(CursorService::pointer(), CursorService::Pointer::Default);
}

TEST_F(StartupChecks, TheSearchPathGetsTheSuiteDirectoryFromDatenIni)
{
    // The texts are QString because the expected paths contain the data folder, which is known
    // only at run time.
    struct Case {
        const char *datenIni;
        QString oldPath;
        QString expected;
    };
    // The platform's own forms: on Windows the data folder with backslashes, drive letters and ";"
    // (and a trailing ";" after an empty PATH), daten.ini with Windows line ends.
    const QString data = QDir::toNativeSeparators(db.home().dataDir());
    // Both lists cover the same five situations: an empty file with the default NG, a relative
    // path, an absolute path with section and key in lower case, a directory already at the end of
    // PATH, and an empty PATH. In the fourth the order stays as it is; the entry is not moved to
    // the front.
    const QList<Case> cases = SearchPath::NativeWindows
                                  ? QList<Case>{
                                        {"", "C:\\Windows", data + "\\NG;C:\\Windows"},
                                        {"[RELATIV]\r\nNGPath=bin\\ng\r\n", "C:\\Windows", data + "\\bin\\ng;C:\\Windows"},
                                        {"[relativ]\r\nngpath=D:\\ng\r\n", "C:\\Windows", "D:\\ng;C:\\Windows"},
                                        {"[RELATIV]\r\nNGPath=D:\\ng\r\n", "C:\\Windows;D:\\ng", "C:\\Windows;D:\\ng"},
                                        {"[RELATIV]\r\nNGPath=D:\\ng\r\n", "", "D:\\ng;"},
                                    }
                                  : QList<Case>{
                                        {"", "/usr/bin", data + "/NG:/usr/bin"},
                                        {"[RELATIV]\nNGPath=bin/ng\n", "/usr/bin", data + "/bin/ng:/usr/bin"},
                                        {"[relativ]\nngpath=/opt/ng\n", "/usr/bin", "/opt/ng:/usr/bin"},
                                        {"[RELATIV]\nNGPath=/opt/ng\n", "/usr/bin:/opt/ng", "/usr/bin:/opt/ng"},
                                        {"[RELATIV]\nNGPath=/opt/ng\n", "", "/opt/ng"},
                                    };
    frmKanzleiumstellung &f = window();
    // PATH belongs to the whole test process, so its value is kept and put back after the loop.
    const QString saved = SearchPath::processPath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.datenIni);
        writeDatenIni(c.datenIni);
        // Sets the starting PATH anew for each case; otherwise the directory added by one case
        // would still stand in the next.
        ASSERT_TRUE(SearchPath::setProcessPath(c.oldPath));
        f.mbCheckAndSetEnvironmentVariable();
        EXPECT_EQ(SearchPath::processPath(), c.expected);
    }
    SearchPath::setProcessPath(saved);
    // Changing PATH, or leaving it alone, writes nothing to the protocol.
    EXPECT_TRUE(protocol().isEmpty());
}

} // namespace
