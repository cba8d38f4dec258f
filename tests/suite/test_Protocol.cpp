#include "errors/VbError.h"
#include "suite/AEProtokollClass.h"
#include "suite/Clock.h"
#include "suite/ProtocolFormat.h"

#include "suite/SuiteHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDateTime kStart(QDate(2024, 5, 1), QTime(9, 30, 15, 123));

QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString all = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(all.isEmpty() || all.endsWith('\n'));
    all.chop(1);
    return all.isEmpty() ? QStringList() : all.split('\n');
}

QStringList seven(const QString &procedure, const QString &message) { return {procedure, message, {}, {}, {}, {}, {}}; }

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setSource([this] { return now; });
    }
    void TearDown() override { Clock::setSource({}); }
    void setUp(AEProtokollClass &p, const QString &name = "VemoKanzleiumstellung_20240501-093015")
    {
        p.SetDirectory(dir.path());
        p.SetFileName(name);
        p.SetApplication("VemoKanzleiumstellung");
        p.SetActive(true);
    }
    QString path(const QString &name = "VemoKanzleiumstellung_20240501-093015") const
    {
        return dir.path() + "/" + name + ".log";
    }

    QTemporaryDir dir;
    QDateTime now = kStart;
};

TEST(ProtocolFormat, EscapingKeepsEveryEntryOnOneLineAndRoundTrips)
{
    const QString texts[] = {"",
                             "plain",
                             "a\tb",
                             "SELECT *\r\nFROM x",
                             "C:\\Daten\\NG",
                             "\\t is not a tab",
                             "trailing \\",
                             "Größe 'ß' \"q\""};
    for (const QString &t : texts) {
        const QString e = ProtocolFormat::escape(t);
        EXPECT_FALSE(e.contains('\t') || e.contains('\n') || e.contains('\r')) << t.toStdString();
        EXPECT_EQ(ProtocolFormat::unescape(e), t);
    }
    EXPECT_EQ(ProtocolFormat::escape("a\\b\tc\rd\ne"), "a\\\\b\\tc\\rd\\ne");
}

TEST_F(ProtocolTest, EachEntryIsOneLineOnDiskWhenWriteEntryReturns)
{
    AEProtokollClass p;
    setUp(p);
    p.WriteEntry(1, seven("OpenTL", ""));
    // Read while the object is still alive: the entry must already be in the file.
    ASSERT_EQ(fileLines(path()).size(), 1);
    EXPECT_EQ(fileLines(path()).at(0),
              kStart.toOffsetFromUtc(kStart.offsetFromUtc()).toString(Qt::ISODateWithMs) + "\t1\tOpenTL\t\t\t\t\t\t");

    now = now.addMSecs(5);
    p.WriteEntry(2, seven("ExecuteSql", "Fehler: -2147217900 Zeile 1\r\nZeile 2\tmit Tab, Größe"));
    p.WriteEntry(3, {"nur eins"}); // fewer texts: filled up
    const QStringList lines = fileLines(path());
    ASSERT_EQ(lines.size(), 3);
    for (const QString &l : lines)
        EXPECT_EQ(l.count('\t'), 8) << l.toStdString();

    const QList<ProtocolEntry> entries = ProtocolFormat::readFile(path());
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1].kind, 2);
    EXPECT_EQ(entries[1].time, kStart.addMSecs(5));
    EXPECT_EQ(entries[1].texts, seven("ExecuteSql", "Fehler: -2147217900 Zeile 1\r\nZeile 2\tmit Tab, Größe"));
    EXPECT_EQ(entries[2].texts.value(0), "nur eins");
    EXPECT_EQ(entries[2].texts.size(), 7);
}

TEST_F(ProtocolTest, NothingIsRecordedWhileInactive)
{
    AEProtokollClass p;
    p.SetDirectory(dir.path());
    p.SetFileName("x");
    p.WriteEntry(1, seven("vorher", ""));
    EXPECT_FALSE(QFile::exists(path("x")));
    p.SetActive(true);
    p.WriteEntry(1, seven("aktiv", ""));
    p.SetActive(false);
    p.WriteEntry(1, seven("danach", ""));
    ASSERT_EQ(fileLines(path("x")).size(), 1);
    EXPECT_TRUE(fileLines(path("x")).at(0).contains("\taktiv\t"));
}

// Two runs that start in the same second get the same name; the second gets a file of its own
// with "_2" added, a third "_3". A reactivation of the same object goes on in its own file.
TEST_F(ProtocolTest, TwoRunsInTheSameSecondNeverShareAFile)
{
    AEProtokollClass first;
    setUp(first);
    first.WriteEntry(1, seven("OpenTL", "erster"));
    AEProtokollClass second;
    setUp(second);
    second.WriteEntry(1, seven("OpenTL", "zweiter"));
    AEProtokollClass third;
    setUp(third);
    first.WriteEntry(1, seven("Login", "erster"));
    second.WriteEntry(1, seven("Login", "zweiter"));
    EXPECT_EQ(first.filePath(), path());
    EXPECT_EQ(second.filePath(), path("VemoKanzleiumstellung_20240501-093015_2"));
    EXPECT_EQ(third.filePath(), path("VemoKanzleiumstellung_20240501-093015_3"));
    const QStringList one = fileLines(path());
    const QStringList two = fileLines(second.filePath());
    ASSERT_EQ(one.size(), 2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(one[0].contains("OpenTL\terster"));
    EXPECT_TRUE(one[1].contains("Login\terster"));
    EXPECT_TRUE(two[0].contains("OpenTL\tzweiter"));
    EXPECT_TRUE(two[1].contains("Login\tzweiter"));

    first.SetActive(false);
    first.SetActive(true);
    first.WriteEntry(1, seven("wieder", "erster"));
    EXPECT_EQ(fileLines(path()).size(), 3);
}

// The protocol holds client and employee ids: only its owner may read it, and the owner's group
// only where the suite's main settings file says so.
TEST_F(ProtocolTest, FilesAreReadableByTheOwnerOnlyUnlessTheSuiteLetsTheGroupRead)
{
    const mode_t old = ::umask(0);
    QTemporaryDir home;
    const SuiteHome before = SuiteHome::current();
    SuiteHome::setCurrent(SuiteHome(home.path()));
    AEProtokollClass owner;
    setUp(owner, "eigen");
    EXPECT_EQ(QFileInfo(owner.filePath()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    QFile ini(SuiteHome::current().mainIniFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Protokoll]\nGruppeDarfLesen=1\n");
    ini.close();
    AEProtokollClass group;
    setUp(group, "gruppe");
    EXPECT_EQ(QFileInfo(group.filePath()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    SuiteHome::setCurrent(before);
    ::umask(old);
}

// A write that fails names its cause; the entry leaves nothing behind, and the caller gets the
// error (the run then stops before its next statement). The protocol file is swapped for
// /dev/full, which answers every write with "no space left".
TEST_F(ProtocolTest, AFullDiskIsNamedAndLeavesNoHalfEntry)
{
    AEProtokollClass p;
    setUp(p);
    p.WriteEntry(1, seven("OpenTL", ""));
    int fd = -1;
    const QByteArray target = QFile::encodeName(QFileInfo(path()).canonicalFilePath());
    for (int n = 0; n < 1024 && fd < 0; ++n) {
        char buf[4096];
        const ssize_t len = ::readlink(("/proc/self/fd/" + std::to_string(n)).c_str(), buf, sizeof buf);
        if (len > 0 && QByteArray(buf, len) == target)
            fd = n;
    }
    ASSERT_GE(fd, 0);
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ASSERT_GE(::dup2(full, fd), 0);
    ::close(full);
    try {
        p.WriteEntry(1, seven("mConvertMandanten", "UPDATE Person_v4 SET ..."));
        FAIL() << "a full disk must not pass";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), 61);
        EXPECT_TRUE(e.description().contains("Auf dem Datenträger ist nicht genug Speicherplatz"))
            << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(path())));
    }
    EXPECT_EQ(fileLines(path()).size(), 1);
}

TEST_F(ProtocolTest, SetUpFailuresNameTheDirectoryOrFile)
{
    const QString missing = dir.path() + "/gibt-es-nicht";
    try {
        AEProtokollClass().SetDirectory(missing);
        FAIL();
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), 76);
        EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(missing))) << e.description().toStdString();
    }

    QFile plain(dir.path() + "/datei");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A file where the directory should be is named as what it is, not as a missing directory.
    try {
        AEProtokollClass().SetDirectory(plain.fileName());
        FAIL();
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), 76);
        EXPECT_TRUE(e.description().contains("ist eine Datei, kein Verzeichnis")) << e.description().toStdString();
        EXPECT_FALSE(e.description().contains("gibt es nicht")) << e.description().toStdString();
    }

    // Whatever stands in the place of the protocol file stays untouched: the run gets a file of its own.
    ASSERT_TRUE(QDir(dir.path()).mkdir("besetzt.log"));
    AEProtokollClass beside;
    beside.SetDirectory(dir.path());
    beside.SetFileName("besetzt");
    beside.SetActive(true);
    EXPECT_EQ(beside.filePath(), dir.path() + "/besetzt_2.log");

    // A file that cannot be created names the directory and the cause.
    AEProtokollClass p;
    p.SetDirectory(dir.path());
    p.SetFileName(QString(300, 'x'));
    try {
        p.SetActive(true);
        FAIL();
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), 75);
        EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(dir.path()))) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("kann nicht angelegt werden: ")) << e.description().toStdString();
    }

    for (const QString &bad : {QString(""), QString("../weg"), QString("a/b"), QString("a\\b"), QString("..")})
        EXPECT_THROW(AEProtokollClass().SetFileName(bad), VbError) << bad.toStdString();
    AEProtokollClass noName;
    noName.SetDirectory(dir.path());
    EXPECT_THROW(noName.SetActive(true), VbError);
    EXPECT_THROW(AEProtokollClass().SetActive(true), VbError);
}

TEST_F(ProtocolTest, AnUnwritableDirectoryIsRefusedAtSetUp)
{
    // A file standing where the directory should be stops root as well as anyone else.
    QFile blocker(dir.path() + "/datei");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList unwritable{dir.path() + "/datei/protokoll"};
    if (::geteuid() != 0) { // root may write into a read-only directory
        const QString ro = dir.path() + "/nurlesen";
        ASSERT_TRUE(QDir().mkdir(ro));
        QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner);
        unwritable << ro;
    }
    for (const QString &d : unwritable) {
        try {
            AEProtokollClass().SetDirectory(d);
            ADD_FAILURE() << d.toStdString();
        } catch (const VbError &e) {
            EXPECT_TRUE(e.description().contains(d)) << e.description().toStdString();
        }
    }
    if (unwritable.size() > 1)
        QFile::setPermissions(unwritable.last(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ProtocolTest, MoreThanSevenTextsAreAnError)
{
    AEProtokollClass p;
    setUp(p);
    EXPECT_THROW(p.WriteEntry(1, QStringList(8, "x")), VbError);
    EXPECT_TRUE(fileLines(path()).isEmpty());
}

TEST_F(ProtocolTest, ShowingAProtocolThatIsNotSetUpIsAnError)
{
    EXPECT_THROW(AEProtokollClass().ShowProtocol("VemoKanzleiumstellung", "Protokoll"), VbError);
}

} // namespace
