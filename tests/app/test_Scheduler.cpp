// The scheduler stand-in that the demo and these tests run: it keeps the heartbeat fresh for as
// long as it runs, and once it is stopped the program's start-up warns again.
#include "StartupFixture.h"
#include "support/SchedulerStandIn.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace {

class Scheduler : public StartupFixture {
protected:
    // The heartbeat as the seed leaves it: written once, long ago.
    void ageHeartbeat() { db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() - interval '1 hour'"); }
    qint64 heartbeatAge() const
    {
        return db
            .scalar("SELECT EXTRACT(EPOCH FROM now() - LetzterHerzschlag)::bigint FROM dbo.tSchedulerStatus "
                    "WHERE Dienst = 'KSDScheduler'")
            .toLongLong();
    }
    bool warned() const
    {
        for (const auto &box : MessageBoxService::shown())
            if (box.text == frmKanzleiumstellung::schedulerWarningText())
                return true;
        return false;
    }
};

// With the real limit of 120 s: the demo's scheduler is still reachable well after it, at
// start-up and for a run's synchronisation.
TEST_F(Scheduler, ADemoStartKeepsItsHeartbeatFreshPast120Seconds)
{
    ageHeartbeat();
    SchedulerStandIn scheduler(db.home().root()); // the demo's interval
    ASSERT_TRUE(scheduler.waitForFirstBeat()) << scheduler.errorOutput().toStdString();
    QTest::qWait(125 * 1000);
    ASSERT_TRUE(scheduler.isRunning()) << scheduler.errorOutput().toStdString();
    EXPECT_LE(heartbeatAge(), 21);

    frmKanzleiumstellung &f = window();
    f.Form_Load();
    ASSERT_FALSE(f.isUnloaded());
    EXPECT_FALSE(warned());
    EXPECT_TRUE(protocol().contains("1|mbCheckKSDSchedulerIsAvailable|Aufruf von moKsd.CheckLmgIsReachable: Wahr"));
    ASSERT_TRUE(f.chkDatensicherung->isEnabled());
    ASSERT_TRUE(f.ctlKanzleiVon->selectNr(1));
    ASSERT_TRUE(f.ctlKanzleiAuf->selectNr(2));
    f.chkSelection[0]->setChecked(true);
    f.chkDatensicherung->setChecked(true);
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    f.cmdFertig->click();
    EXPECT_EQ(f.moRun->mlFehlerAnzahl, 0);
    bool synchronised = false;
    for (const QString &e : protocol())
        synchronised =
            synchronised
            || (e.startsWith("1|mSendMandantenToZez|Umstellung: ") && e.endsWith(" Mandanten synchronisiert."));
    EXPECT_TRUE(synchronised) << protocol().join('\n').toStdString();
    EXPECT_GT(db.scalar("SELECT count(*) FROM dbo.tPortalAusgang").toInt(), 0);
    EXPECT_EQ(scheduler.stop(), 0);
}

// Stopped, the stand-in writes no more: once the heartbeat is older than the limit (here set to
// 2 s), the next start shows the warning and blocks the run.
TEST_F(Scheduler, StoppingTheStandInShowsTheWarningAtTheNextStart)
{
    appendToMainIni("[Sonderfunktion]\nSchedulerMaxAlterSekunden=2");
    ageHeartbeat();
    SchedulerStandIn scheduler(db.home().root(), 0.5);
    ASSERT_TRUE(scheduler.waitForFirstBeat()) << scheduler.errorOutput().toStdString();
    QTest::qWait(3000);
    window().Form_Load();
    EXPECT_FALSE(warned());
    EXPECT_TRUE(w->chkDatensicherung->isEnabled());
    w->cmdCancel_Click();
    w.reset();

    EXPECT_EQ(scheduler.stop(), 0);
    const qint64 stoppedAt = heartbeatAge();
    QTest::qWait(3000);
    EXPECT_GE(heartbeatAge(), stoppedAt + 2); // nothing renewed it
    window().Form_Load();
    EXPECT_TRUE(warned());
    EXPECT_FALSE(w->chkDatensicherung->isEnabled());
    EXPECT_FALSE(w->cmdFertig->isEnabled());
}

} // namespace
