// A second start on the same suite home says which instance runs, instead of opening silently
// on top of it; once the first has ended, the next start is the first again.
#include "app/RunningInstance.h"
#include "widgets/MessageBoxService.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(RunningInstance, ASecondStartNamesTheRunningOne)
{
    QTemporaryDir home, otherHome;
    std::optional<RunningInstance> first(std::in_place, home.path());
    ASSERT_TRUE(first->acquire());
    EXPECT_FALSE(first->other().has_value());

    RunningInstance second(home.path());
    EXPECT_FALSE(second.acquire());
    std::optional<RunningInstance::Info> running = second.other();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->pid, QCoreApplication::applicationPid());
    EXPECT_EQ(running->host, QSysInfo::machineHostName());
    EXPECT_TRUE(running->started.isValid());
    EXPECT_EQ(running->mitId, 0); // not logged in yet

    first->record(11, "/x/protokoll/VemoKanzleiumstellung_20240501-093015.log");
    running = second.other();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->mitId, 11);
    const QString text = RunningInstance::noticeText(*running);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Vemo Kanzleiumstellung läuft bereits (Prozess %1 auf %2, gestartet am ")
                                    .arg(running->pid)
                                    .arg(running->host)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(", angemeldet mit Mitarbeiter-Id 11, Protokoll VemoKanzleiumstellung_20240501-093015)."));
    EXPECT_TRUE(text.endsWith("\r\n\r\nDieses Fenster können Sie für Vorschauen nutzen. Führen Sie eine Umstellung "
                              "nur in einem Fenster aus."));
    // While a changeover of the first holds the run lock, the notice says so.
    const QString during = RunningInstance::noticeText(*running, true);
    EXPECT_TRUE(during.contains(").\r\n\r\nGerade läuft eine Umstellung (oder ihr Rückgängigmachen); ihr Fortschritt "
                                "steht im Fenster des anderen Programms. Warten Sie, bis sie beendet ist.\r\n\r\n"))
        << during.toStdString();
    EXPECT_FALSE(text.contains("Gerade läuft"));
    MessageBoxService::setTestMode(true);
    RunningInstance::tell(nullptr, *running);
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    EXPECT_EQ(MessageBoxService::last().icon, MessageBoxService::Information);
    EXPECT_EQ(MessageBoxService::last().title, "Vemo Kanzleiumstellung");
    MessageBoxService::setTestMode(false);

    // Another suite home is another program.
    RunningInstance elsewhere(otherHome.path());
    EXPECT_TRUE(elsewhere.acquire());

    first.reset(); // the first one ends
    RunningInstance third(home.path());
    EXPECT_TRUE(third.acquire());
}

} // namespace
