// The service module's Windows calls: the process of a window (any window, not only ours), the
// drive letters, and MakeSureDirectoryPathExists with "\" and the system's code page.
#include "ServiceFixture.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace {

QString ownExeLower()
{
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return QString::fromLocal8Bit(buffer, qsizetype(n)).toLower();
}

// A window of the system's own, not one of Qt's (whose handle on the offscreen platform is none).
struct NativeWindow {
    HWND hwnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ~NativeWindow()
    {
        if (hwnd)
            DestroyWindow(hwnd);
    }
};

TEST_F(ServiceTest, ExeNameOfTheProcessThatOwnsTheWindow)
{
    NativeWindow w;
    ASSERT_TRUE(w.hwnd);
    const QString self = ownExeLower();
    ASSERT_TRUE(self.endsWith(QStringLiteral("vk_tests_service.exe"))) << self.toStdString();
    EXPECT_EQ(msGetExeNameFromHandle(WId(w.hwnd)), self);
    EXPECT_EQ(msGetExeNameFromHandle(WId(0x7ffffff1)), QString()) << "no such window: no process";
}

TEST_F(ServiceTest, RunningInIdeIsDeterminedOnceWhenFound)
{
    NativeWindow w;
    ASSERT_TRUE(w.hwnd);
    EXPECT_FALSE(BS_gbRunningInIdeReloaded(WId(w.hwnd))) << "the test binary is no development environment";

    BS_mResetRunningInIde();
    BS_mSetIdeExeName(QStringLiteral("VK_TESTS_SERVICE.EXE")); // compared in lower case
    EXPECT_FALSE(BS_gbRunningInIdeReloaded(WId(0x7ffffff1))) << "no path found: not kept";
    EXPECT_TRUE(BS_gbRunningInIdeReloaded(WId(w.hwnd)));
    BS_mSetIdeExeName(QStringLiteral("qtcreator.exe"));
    EXPECT_TRUE(BS_gbRunningInIdeReloaded(WId(0x7ffffff1))) << "answer kept for the run";
}

TEST_F(ServiceTest, ADriveLetterAloneStandsForTheDrivesRoot)
{
    for (const char *drive : {"c", "C", "c:", "C:", "c:\\"})
        EXPECT_TRUE(BS_gbFileExists(QString::fromLatin1(drive))) << drive;
    EXPECT_FALSE(BS_gbFileExists(QStringLiteral("c:\\gibt\\es\\nicht.txt")));
}

// The folder chain in the system's code page, with "\" or "/" and with or without the closing
// separator, as the suite passes its paths (umlauts and blanks included).
TEST_F(ServiceTest, MakeDirTakesWindowsPathsWithUmlautsAndBlanks)
{
    const QString nested = QDir::toNativeSeparators(path(QStringLiteral("Vemo Kanzlei/Größe Ü")));
    EXPECT_TRUE(BS_gbMakeDir(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(BS_gbMakeDir(nested + QStringLiteral("\\unten\\")));
    EXPECT_TRUE(QFileInfo(nested + QStringLiteral("\\unten")).isDir());
    EXPECT_TRUE(BS_gbCreateFile(nested + QStringLiteral("\\neu\\ä.txt")));
    EXPECT_TRUE(QFileInfo::exists(nested + QStringLiteral("\\neu\\ä.txt")));
    EXPECT_FALSE(BS_gbCreateFile(nested + QStringLiteral("\\neu\\ä.txt"))) << "an existing file stays";
}

} // namespace
