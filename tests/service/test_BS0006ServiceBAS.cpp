/*
 * Covers the service module's text helpers, path rules, file and folder creation and help call.
 * The pure text and path functions run through value tables without a fixture, while tests that
 * touch the disk or swap a component use ServiceTest, which resets the creators and switches
 * around each of them. Failures are provoked by giving ComponentFactory a creator that throws or
 * an object whose method throws. errorOf then hands back the VbError, and its number, description
 * and source are compared to see what each procedure on the way up has added.
 */
#include "ServiceFixture.h"

#include "errors/VbProc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Reports the file as missing and its folder as present, so BS_gbCreateFile skips the folder chain
// and gets as far as CreateTextFile, the one step that fails.
struct FailingCreate : IFileSystemObject {
    bool FileExists(const QString &) override { return false; }
    QString GetParentFolderName(const QString &) override { return {}; }
    bool FolderExists(const QString &) override { return true; }
    void CreateTextFile(const QString &) override
    {
        // The source "FSO" is given so that the tests can see the procedures' own lines being
        // added behind it.
        throw VbError(70, QStringLiteral("Zugriff verweigert"), QStringLiteral("FSO"));
    }
};
} // namespace

// Both texts are UTF-8 bytes and go through fromUtf8, otherwise "Müller" would not compare
// correctly.
struct TextCase {
    const char *in;
    const char *out;
};

class SqlQuoteTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(SqlQuoteTest, DoublesApostrophesAndEncloses)
{
    EXPECT_EQ(BS_gsSqlQuote(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}
// Every apostrophe is doubled on its own, even one that already stands in a pair: a''b' has three,
// which become six, and the enclosing pair makes eight. A lone apostrophe therefore gives four,
// and an empty text still gives the two enclosing ones.
INSTANTIATE_TEST_SUITE_P(Texts, SqlQuoteTest,
                         ::testing::Values(TextCase{"O'Neil", "'O''Neil'"}, TextCase{"", "''"},
                                           TextCase{"Müller", "'Müller'"}, TextCase{"'", "''''"},
                                           TextCase{"a''b'", "'a''''b'''"}));

// The closing mark is the same pair in the same order as the opening one, character 11 and then
// "#", not its mirror image. An empty text keeps both marks.
TEST(ServiceText, MarkTextEnclosesInVerticalTabHash)
{
    const QString vt = QString(QChar(11));
    EXPECT_EQ(BS_gsMarkText(QStringLiteral("Kanzlei")), vt + "#Kanzlei" + vt + "#");
    EXPECT_EQ(BS_gsMarkText({}), vt + "#" + vt + "#");
}

// Uses no fixture, so nothing is reset before it and it sees the state that the process is in.
TEST(ServiceText, NotRunningInTheDevelopmentEnvironment) { EXPECT_FALSE(BS_gbRunningInIde()); }

// One input with its two expected results. The rules are a value and not the platform's own, so
// the Windows cases are checked on Linux too.
struct PathCase {
    PathRules rules;
    const char *in;
    const char *probe;
    const char *dir;
};
class PathRulesTest : public ::testing::TestWithParam<PathCase> {};
TEST_P(PathRulesTest, DriveLettersAndClosingSeparator)
{
    const auto c = GetParam();
    // The two functions treat a bare letter differently: the probe path turns "c" into the drive's
    // root "c:\", whereas the folder path just adds the separator and gives "c\".
    EXPECT_EQ(BS_msFileExistsProbePath(QString::fromUtf8(c.in), c.rules), QString::fromUtf8(c.probe));
    EXPECT_EQ(BS_msDirPathWithSeparator(QString::fromUtf8(c.in), c.rules), QString::fromUtf8(c.dir));
}
constexpr auto W = PathRules::Windows;
constexpr auto P = PathRules::Posix;
// The probe path changes only what passes for a drive: "1:" sorts before "a:" and stays as it is,
// "C:" passes in spite of its capital, and "ä" is no letter from a to z. The folder path adds a
// separator unless one closes the text already, so an empty input gives a lone "\". Posix knows no
// drives, so "C:" is an ordinary name there and becomes "C:/".
INSTANTIATE_TEST_SUITE_P(Paths, PathRulesTest,
                         ::testing::Values(PathCase{W, "c", "c:\\", "c\\"}, PathCase{W, "C", "C:\\", "C\\"},
                                           PathCase{W, "C:", "C:\\", "C:\\"}, PathCase{W, "z:", "z:\\", "z:\\"},
                                           PathCase{W, "c:\\", "c:\\", "c:\\"},
                                           PathCase{W, "ab", "ab\\", "ab\\"}, // lies between "a:" and "z:" as text
                                           PathCase{W, "1", "1", "1\\"}, PathCase{W, "ä", "ä", "ä\\"},
                                           PathCase{W, "1:", "1:", "1:\\"}, PathCase{W, "", "", "\\"},
                                           PathCase{W, "C:\\Daten\\Neu", "C:\\Daten\\Neu", "C:\\Daten\\Neu\\"},
                                           PathCase{P, "c", "c", "c/"}, PathCase{P, "C:", "C:", "C:/"},
                                           PathCase{P, "/tmp/a/", "/tmp/a/", "/tmp/a/"}));

// Folders count as existing here, unlike in FileSystemObject::FileExists, which says no to them.
TEST_F(ServiceTest, FileExistsForFilesFoldersAndRootWithoutErrors)
{
    QFile f(path(QStringLiteral("da.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(BS_gbFileExists(path(QStringLiteral("da.txt"))));
    EXPECT_TRUE(BS_gbFileExists(tmp.path()));
    EXPECT_TRUE(BS_gbFileExists(QStringLiteral("/")));
    EXPECT_FALSE(BS_gbFileExists(path(QStringLiteral("fehlt.txt"))));
    // A path that leads through a regular file is simply not there; it must give false and not an
    // error.
    EXPECT_FALSE(BS_gbFileExists(path(QStringLiteral("da.txt/unter"))));
    EXPECT_FALSE(BS_gbFileExists({}));
}

// True means that the file was made by this call. A file that is already there gives false and
// keeps its content.
TEST_F(ServiceTest, CreateFileMakesFolderChainOnceAndLeavesExistingFile)
{
    const QString file = path(QStringLiteral("a/b/c/neu.txt"));
    EXPECT_TRUE(BS_gbCreateFile(file));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFileInfo(file).size(), 0);

    // Content is written first, because an empty file could not show whether the second call had
    // truncated it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Inhalt");
    f.close();
    EXPECT_FALSE(BS_gbCreateFile(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Inhalt"));
}

TEST_F(ServiceTest, MakeDirWithAndWithoutClosingSeparator)
{
    // The last part has to become a folder as well, not just its parents: x/y without a closing
    // separator must end as a directory in the same way as p/q/ with one.
    EXPECT_TRUE(BS_gbMakeDir(path(QStringLiteral("x/y"))));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("x/y"))).isDir());
    EXPECT_TRUE(BS_gbMakeDir(path(QStringLiteral("p/q/"))));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("p/q"))).isDir());
    EXPECT_TRUE(BS_gbMakeDir(path(QStringLiteral("x/y")))) << "an existing folder is fine";
}

TEST_F(ServiceTest, MakeDirFailureUnderCreateFileLeavesWithTwoContextLines)
{
    // A file where a folder should be: the folder chain cannot be made.
    QFile blocker(path(QStringLiteral("datei")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString parent = path(QStringLiteral("datei/sub"));
    // The file is missing and so is its parent, so BS_gbCreateFile calls BS_gbMakeDir, which
    // fails; the error then passes through both procedures.
    const VbError e = errorOf([&] { BS_gbCreateFile(parent + QStringLiteral("/neu.txt")); });
    EXPECT_EQ(e.number(), ErrNo::FileIo);
    EXPECT_EQ(e.description(), QStringLiteral("Fehler beim Zugriff auf Pfad/Datei"))
        << "the command text is empty once the object exists";
    // Each procedure appends a line break and its own name, the innermost first. The text opens
    // with a line break because the error started with an empty source.
    EXPECT_EQ(e.source(), CRLF + QStringLiteral("BS0006Service.BS_gbMakeDir(") + parent + QStringLiteral(")") + CRLF
                              + QStringLiteral("BS0006Service.BS_gbCreateFile"));
}

TEST_F(ServiceTest, CreateFileCreationFailureCarriesTheCommandText)
{
    // The return type has to be written out: a lambda that only throws would otherwise be deduced
    // as returning void.
    ComponentFactory<IFileSystemObject>::setCreator([]() -> std::unique_ptr<IFileSystemObject> {
        throw VbError(429, QStringLiteral("Komponente kann Objekt nicht erstellen"), QStringLiteral("Scripting"));
    });
    const VbError e = errorOf([&] { BS_gbCreateFile(path(QStringLiteral("f.txt"))); });
    EXPECT_EQ(e.number(), 429);
    // The command text follows the description directly, with no blank or line break between them.
    EXPECT_EQ(e.description(), QStringLiteral("Komponente kann Objekt nicht erstellenFolgender Befehl hat den Fehler "
                                              "ausgelöst: Set oFS = CreateObject(Scripting.FileSystemObject)"));
    EXPECT_EQ(e.source(), QStringLiteral("Scripting") + CRLF + QStringLiteral("BS0006Service.BS_gbCreateFile"));

    // Now the object can be created and the failure comes from its method, so the description must
    // arrive without the command text.
    ComponentFactory<IFileSystemObject>::setCreator([] { return std::make_unique<FailingCreate>(); });
    const VbError later = errorOf([&] { BS_gbCreateFile(path(QStringLiteral("f.txt"))); });
    EXPECT_EQ(later.number(), 70);
    EXPECT_EQ(later.description(), QStringLiteral("Zugriff verweigert"));
}

TEST_F(ServiceTest, ServiceErrorGetsStampOnlyInTheWindowProcedure)
{
    ComponentFactory<IFileSystemObject>::setCreator([] { return std::make_unique<FailingCreate>(); });
    // The fixture does not reset this override, so the test takes it back itself once errorOf has
    // caught the error.
    BS_gSetExeNameOverride(QStringLiteral("VemoKanzleiumstellung"));
    const VbError e = errorOf([&] {
        vbProc("mLog", QStringLiteral("frmKanzleiumstellung"), OnError::ReRaise,
               [&] { BS_gbCreateFile(path(QStringLiteral("f.txt"))); });
    });
    BS_gSetExeNameOverride({});
    // The stamp stands once, in front of the whole source, although the error passed through
    // BS_gbCreateFile first. Behind it come the origin "FSO", the service procedure and last the
    // window procedure.
    EXPECT_EQ(e.source(), BS_gsVersionStampFor(VK_VERSION_MAJOR, VK_VERSION_MINOR, VK_VERSION_PATCH,
                                               QStringLiteral("VemoKanzleiumstellung"))
                              + QStringLiteral("FSO\r\nBS0006Service.BS_gbCreateFile\r\n"
                                               "VemoKanzleiumstellung.frmKanzleiumstellung.mLog"));
}

TEST_F(ServiceTest, FileSystemObjectParentFolderNames)
{
    FileSystemObject fso;
    EXPECT_EQ(fso.GetParentFolderName(QStringLiteral("/tmp/a/b.txt")), QStringLiteral("/tmp/a"));
    // A closing separator does not count as a level of its own, so /tmp/a/ has the parent /tmp.
    // The root and a bare file name have no parent and give an empty text.
    EXPECT_EQ(fso.GetParentFolderName(QStringLiteral("/tmp/a/")), QStringLiteral("/tmp"));
    EXPECT_EQ(fso.GetParentFolderName(QStringLiteral("/a")), QStringLiteral("/"));
    EXPECT_EQ(fso.GetParentFolderName(QStringLiteral("/")), QString());
    EXPECT_EQ(fso.GetParentFolderName(QStringLiteral("b.txt")), QString());
    EXPECT_FALSE(fso.FileExists(tmp.path())) << "a folder is no file";
    EXPECT_TRUE(fso.FolderExists(tmp.path()));
    fso.CreateTextFile(path(QStringLiteral("e.txt")));
    const VbError e = errorOf([&] { fso.CreateTextFile(path(QStringLiteral("e.txt"))); });
    EXPECT_EQ(e.number(), ErrNo::FileAlreadyExists) << "never truncates an existing file";
}

TEST_F(ServiceTest, WinHelpHandsOnItsValuesOrFailsWithCommandText)
{
    // Writes into a list that belongs to the test, because the object itself is handed away in a
    // unique_ptr.
    struct RecordingHelp : IBSHelpClass {
        QList<int> *values;
        explicit RecordingHelp(QList<int> *v) : values(v) {}
        void ShowHelp(qint32 a, qint32 b, qint32 c, qint32 d) override { *values << a << b << c << d; }
    };
    QList<int> handedOn;
    // The creator holds a reference to the local list; it is replaced further down, before that
    // list goes out of scope.
    ComponentFactory<IBSHelpClass>::setCreator([&] { return std::make_unique<RecordingHelp>(&handedOn); });
    BS_gWinHelp(1, 2, 3, 4);
    EXPECT_EQ(handedOn, QList<int>({1, 2, 3, 4}));

    ComponentFactory<IBSHelpClass>::setCreator([]() -> std::unique_ptr<IBSHelpClass> {
        throw VbError(429, QStringLiteral("Komponente kann Objekt nicht erstellen"));
    });
    VbError e = errorOf([] { BS_gWinHelp(0, 0, 0, 0); });
    // Here the added text is set off by line breaks, unlike the one in BS_gbCreateFile.
    EXPECT_EQ(e.description(), QStringLiteral("Komponente kann Objekt nicht erstellen\r\nFehler beim "
                                              "Zugriff auf die srvBS.dll\r\nSet oBSHelp = New srvBS.BSHelpClass"));
    EXPECT_EQ(e.source(), CRLF + QStringLiteral("BS0006Service.BS_gWinHelp"));

    struct FailingHelp : IBSHelpClass {
        void ShowHelp(qint32, qint32, qint32, qint32) override { throw VbError(5, QStringLiteral("Hilfe")); }
    };
    ComponentFactory<IBSHelpClass>::setCreator([] { return std::make_unique<FailingHelp>(); });
    e = errorOf([] { BS_gWinHelp(0, 0, 0, 0); });
    EXPECT_EQ(e.description(), QStringLiteral("Hilfe")) << "no command text once the object exists";
}
