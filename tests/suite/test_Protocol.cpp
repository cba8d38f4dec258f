/*
 * Checks the protocol object and the line format it writes. Directory and file name must be set
 * before SetActive(true), which picks a free name and creates the file. From then on WriteEntry
 * turns the clock's time, a kind and up to seven texts into one line with tabs between the fields,
 * and ProtocolFormat::readFile turns such lines back into entries. Mistakes in setting up are
 * raised as a VbError by the call that meets them, not at the first entry.
 */
#include "ProtocolFixture.h"

#include "errors/VbError.h"
#include "suite/ProtocolFormat.h"

#include <QDir>
#include <QFileInfo>

namespace {

TEST(ProtocolFormat, EscapingKeepsEveryEntryOnOneLineAndRoundTrips)
{
    // The awkward ones are those with backslashes: if a backslash were not escaped itself, the
    // text that starts with a backslash and a "t" would come back as a tab.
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
    // Time with its offset from UTC, kind and seven texts make nine fields, hence eight tabs.
    // Empty texts keep their place, so OpenTL is followed by six tabs.
    EXPECT_EQ(fileLines(path()).at(0),
              kStart.toOffsetFromUtc(kStart.offsetFromUtc()).toString(Qt::ISODateWithMs) + "\t1\tOpenTL\t\t\t\t\t\t");

    // The clock is asked at each entry, not once at activation, so this entry must carry the later
    // time.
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
    // QDateTime compares moments, so it does not matter that one side has a fixed offset and the
    // other local time.
    EXPECT_EQ(entries[1].time, kStart.addMSecs(5));
    EXPECT_EQ(entries[1].texts, seven("ExecuteSql", "Fehler: -2147217900 Zeile 1\r\nZeile 2\tmit Tab, Größe"));
    EXPECT_EQ(entries[2].texts.value(0), "nur eins");
    // The list is filled up to seven when written, so a reader can rely on the length.
    EXPECT_EQ(entries[2].texts.size(), 7);
}

TEST_F(ProtocolTest, NothingIsRecordedWhileInactive)
{
    AEProtokollClass p;
    p.SetDirectory(dir.path());
    p.SetFileName("x");
    // Dropped, not held back: after activation the file contains "aktiv" and nothing else.
    p.WriteEntry(1, seven("vorher", ""));
    EXPECT_FALSE(QFile::exists(path("x")));
    p.SetActive(true);
    p.WriteEntry(1, seven("aktiv", ""));
    p.SetActive(false);
    p.WriteEntry(1, seven("danach", ""));
    ASSERT_EQ(fileLines(path("x")).size(), 1);
    // The tabs on both sides make sure that the whole field matches.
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
    // Writes nothing in this test and still gets "_3", because the name is settled at activation
    // and not at the first entry.
    AEProtokollClass third;
    setUp(third);
    // Writing in turns while all three are open shows that each object stays with its own file.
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

    // Reactivating must not look for a free name again, or the object would move to another file.
    // Its two lines stay and the new one makes three.
    first.SetActive(false);
    first.SetActive(true);
    first.WriteEntry(1, seven("wieder", "erster"));
    EXPECT_EQ(fileLines(path()).size(), 3);
}

TEST_F(ProtocolTest, SetUpFailuresNameTheDirectoryOrFile)
{
    const QString missing = dir.path() + "/gibt-es-nicht";
    try {
        AEProtokollClass().SetDirectory(missing);
        FAIL();
    } catch (const VbError &e) {
        // 76 is raised both for a missing directory and for a file in its place; only the text
        // tells them apart.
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
    // The name is taken by a directory, and that counts just like a file of another run: the
    // number is added.
    AEProtokollClass beside;
    beside.SetDirectory(dir.path());
    beside.SetFileName("besetzt");
    beside.SetActive(true);
    EXPECT_EQ(beside.filePath(), dir.path() + "/besetzt_2.log");

    // A file that cannot be created names the directory and the cause.
    AEProtokollClass p;
    p.SetDirectory(dir.path());
    // Longer than the 255 characters that common file systems allow for a name. SetFileName
    // accepts it, so the failure appears at activation.
    p.SetFileName(QString(300, 'x'));
    try {
        p.SetActive(true);
        FAIL();
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), 75);
        EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(dir.path()))) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("kann nicht angelegt werden: ")) << e.description().toStdString();
    }

    // Empty names, separators of either kind and ".." are refused, which keeps the file inside the
    // set directory.
    for (const QString &bad : {QString(""), QString("../weg"), QString("a/b"), QString("a\\b"), QString("..")})
        EXPECT_THROW(AEProtokollClass().SetFileName(bad), VbError) << bad.toStdString();
    // Activation needs both settings: this object has a directory but no name, the next one has
    // neither.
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
    const QString d = dir.path() + "/datei/protokoll";
    try {
        AEProtokollClass().SetDirectory(d);
        ADD_FAILURE() << d.toStdString();
    } catch (const VbError &e) {
        EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(d))) << e.description().toStdString();
    }
}

TEST_F(ProtocolTest, MoreThanSevenTextsAreAnError)
{
    AEProtokollClass p;
    setUp(p);
    // Eight texts raise an error instead of losing the last one, and no part of the entry reaches
    // the file.
    EXPECT_THROW(p.WriteEntry(1, QStringList(8, "x")), VbError);
    EXPECT_TRUE(fileLines(path()).isEmpty());
}

TEST_F(ProtocolTest, ShowingAProtocolThatIsNotSetUpIsAnError)
{
    // A fresh object has neither directory nor file name, so there is no file to show.
    EXPECT_THROW(AEProtokollClass().ShowProtocol("VemoKanzleiumstellung", "Protokoll"), VbError);
}

} // namespace
