// The headless driver does what the window does: a preview reports its caption, its counted rows
// and a sort on the server, a slow one is stopped by the time limit, the protocol is written as
// CSV, and a second instance says which one runs.
#include "StartupFixture.h"
#include "app/RunningInstance.h"
#include "support/ToolPath.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

class HeadlessPreview : public StartupFixture {
protected:
    struct Result {
        int exitCode = -1;
        QString out, err;
    };
    Result run(QStringList args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VK_PASSWORT", QString::fromUtf8(Password));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The driver of the test tree is built with the sanitizers: the system libraries' own
        // leaks are suppressed as in the test binaries.
        env.insert("LSAN_OPTIONS", "suppressions=" VK_SOURCE_DIR "/tests/support/lsan.supp:print_suppressions=0");
        p.setProcessEnvironment(env);
        args.prepend("--benutzer=demo");
        args.prepend("--suite-home=" + db.home().root());
        p.start(toolPath("vk_headless"), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        // A Windows program writes its lines with Windows line ends.
        const auto text = [](const QByteArray &b) { return QString::fromUtf8(b).replace("\r\n", "\n"); };
        return {p.exitCode(), text(p.readAllStandardOutput()), text(p.readAllStandardError())};
    }
};

TEST_F(HeadlessPreview, APreviewReportsItsCaptionCountAndServerSortAndTheProtocolGoesOutAsCsv)
{
    const QString csv = db.home().root() + "/protokoll.csv";
    const Result r =
        run({"--von=1", "--mandanten=10101,10104", "--vorschau=5", "--sortieren=1:ab", "--protokoll-csv=" + csv});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Vorschau: Aufträge der Kanzlei 1 ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(", Mandanten 10101, 10104, ab Auftragsjahr 2000\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QRegularExpression("Zeilen: \\d+ Zeilen? – sortiert nach „Auftrags-Id“ absteigend\n")))
        << r.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
#ifndef Q_OS_WIN // the access list on Windows: tests/suite/test_Protocol_win.cpp
    EXPECT_EQ(f.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner)
        << "the protocol's rights";
#endif
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("\xEF\xBB\xBFZeit;Art;Prozedur;Meldung\r\n")));
    EXPECT_TRUE(text.contains(";1 Ablauf;mShowAuftrage;")) << text.toStdString();
    EXPECT_TRUE(text.contains(";1 Ablauf;ctlBrowser Sortierung;")) << text.toStdString();
    EXPECT_TRUE(r.out.trimmed().endsWith(".log"));
}

TEST_F(HeadlessPreview, ASlowPreviewIsStoppedByTheTimeLimitAndASecondInstanceSaysWhichRuns)
{
    RunningInstance first(db.home().root());
    ASSERT_TRUE(first.acquire());
    db.exec("BEGIN");
    db.exec("LOCK TABLE dbo.tAuftrag IN ACCESS EXCLUSIVE MODE");
    const Result r = run({"--von=1", "--vorschau=5", "--zeitlimit=2"});
    db.exec("ROLLBACK");
    EXPECT_EQ(r.exitCode, 7) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Zeilen: Die Abfrage wurde angehalten.")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Hinweis: Vemo Kanzleiumstellung läuft bereits (Prozess %1 auf ")
                                   .arg(QCoreApplication::applicationPid())))
        << r.err.toStdString();
}

} // namespace
