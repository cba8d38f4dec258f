// PATH on Windows goes through the process's 8-bit interface: in the system's code page (what the
// code page cannot hold does not survive), into a buffer of 8192 characters (a longer value is
// read whole all the same, so that nothing of it is lost when it is written back).
#include "app/SearchPath.h"

#include <gtest/gtest.h>

#include <windows.h>
// windows.h names its SearchPathA/W function SearchPath, which is our class here.
#undef SearchPath

namespace {

QString widePath()
{
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(L"PATH", buffer, 32768);
    return QString::fromWCharArray(buffer, int(n));
}

void setWidePath(const QString &value) { SetEnvironmentVariableW(L"PATH", reinterpret_cast<LPCWSTR>(value.utf16())); }

class ProcessPath : public ::testing::Test {
protected:
    void SetUp() override { saved = widePath(); }
    void TearDown() override { setWidePath(saved); }
    QString saved;
};

TEST_F(ProcessPath, ReadAndWrittenInTheSystemCodePage)
{
    setWidePath(QStringLiteral("C:\\Program Files\\Vemo Kanzlei\\Größe;C:\\Windows"));
    EXPECT_EQ(SearchPath::processPath(), QStringLiteral("C:\\Program Files\\Vemo Kanzlei\\Größe;C:\\Windows"));
    ASSERT_TRUE(SearchPath::setProcessPath(QStringLiteral("C:\\Daten\\NG;C:\\Program Files\\Vemo Kanzlei\\Größe")));
    EXPECT_EQ(widePath(), QStringLiteral("C:\\Daten\\NG;C:\\Program Files\\Vemo Kanzlei\\Größe"));
    // Ω has no place in Windows-1252 (nor in the other Western code pages): through the 8-bit
    // interface it arrives as the code page's stand-in for it.
    const QString omega = QStringLiteral("C:\\Ω");
    ASSERT_TRUE(SearchPath::setProcessPath(omega));
    EXPECT_NE(widePath(), omega);
    EXPECT_EQ(widePath(), QString::fromLocal8Bit(omega.toLocal8Bit()));
}

TEST_F(ProcessPath, AValueLongerThanTheBufferIsReadWhole)
{
    for (int length : {SearchPath::BufferSize - 1, SearchPath::BufferSize, SearchPath::BufferSize + 1, 20000}) {
        const QString value = QStringLiteral("C:\\") + QString(length - 3, QLatin1Char('x'));
        setWidePath(value);
        EXPECT_EQ(SearchPath::processPath(), value) << length;
    }
}

TEST_F(ProcessPath, AMissingVariableIsEmpty)
{
    SetEnvironmentVariableW(L"PATH", nullptr);
    EXPECT_EQ(SearchPath::processPath(), QString());
    ASSERT_TRUE(SearchPath::setProcessPath(QStringLiteral("C:\\Daten\\NG;")));
    EXPECT_EQ(widePath(), QStringLiteral("C:\\Daten\\NG;"));
}

} // namespace
