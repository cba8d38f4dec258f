// The development-environment test on Linux: only our own process can be asked.
#include "ServiceFixture.h"

#include <QFileInfo>
#include <QWindow>

namespace {

TEST_F(ServiceTest, ExeNameFromOwnWindowsOnly)
{
    // In lower case, as msGetExeNameFromHandle returns it. The check for empty keeps an unreadable
    // link from matching an empty result.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().toLower();
    ASSERT_FALSE(self.isEmpty());
    // Handle 0 stands for our own process.
    EXPECT_EQ(msGetExeNameFromHandle(0), self);
    QWindow w;
    w.create();
    EXPECT_EQ(msGetExeNameFromHandle(w.winId()), self);
    EXPECT_EQ(msGetExeNameFromHandle(WId(0x7ffffff1)), QString());
}

TEST_F(ServiceTest, RunningInIdeIsDeterminedOnceWhenFound)
{
    EXPECT_FALSE(BS_gbRunningInIdeReloaded(0)) << "the test binary is no development environment";

    // The first answer was found with a path and is therefore kept; without this reset the new
    // name would have no effect.
    BS_mResetRunningInIde();
    BS_mSetIdeExeName(QStringLiteral("VK_TESTS_SERVICE")); // compared in lower case
    EXPECT_FALSE(BS_gbRunningInIdeReloaded(WId(0x7ffffff1))) << "no path found: not kept";
    EXPECT_TRUE(BS_gbRunningInIdeReloaded(0));
    BS_mSetIdeExeName(QStringLiteral("qtcreator"));
    EXPECT_TRUE(BS_gbRunningInIdeReloaded(WId(0x7ffffff1))) << "answer kept for the run";
}

} // namespace
