/*
 * Runs the scheduler check and the sending to the outbox against a test database. The heartbeat
 * row in dbo.tSchedulerStatus decides both: CheckLmgIsReachable reports its age and a verdict, and
 * SendMandanten writes to dbo.tPortalAusgang only if the same verdict is good. Each test starts
 * from a heartbeat five seconds old, then ages, removes or breaks it. A stale heartbeat or a bad
 * number comes back as text, a database failure as a VbError.
 */
#include "errors/VbError.h"
#include "suite/ROTEntrypoint.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override { heartbeatSecondsAgo(5); }

    // Reckoned from the server's now(), so the test machine's clock plays no part. A negative
    // value puts the heartbeat in the future. It changes an existing row and adds none.
    void heartbeatSecondsAgo(int secs)
    {
        db.exec(QString("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() - interval '%1 seconds' "
                        "WHERE Dienst = 'KSDScheduler'")
                    .arg(secs));
    }
    // Fills the results with leftovers first, so that one which the call does not set is noticed:
    // 7 is no valid state.
    bool check()
    {
        state = 7;
        age = 7;
        service.clear();
        text.clear();
        return portal.CheckLmgIsReachable(state, age, service, text);
    }
    qint64 outboxRows() { return db.scalar("SELECT count(*) FROM dbo.tPortalAusgang").toLongLong(); }

    // Declared before portal, so the database is there when portal is constructed and outlives it.
    TestDatabase db;
    ROTEntrypoint portal;
    qint16 state = 0;
    qint32 age = 0;
    QString service;
    QString text;
};

TEST_F(PortalTest, ARecentHeartbeatMeansReachable)
{
    EXPECT_TRUE(check());
    EXPECT_EQ(state, 1);
    // The bounds leave room for rounding and for a slow run.
    EXPECT_GE(age, 4);
    EXPECT_LE(age, 60);
    EXPECT_EQ(service, "KSDScheduler");
    EXPECT_TRUE(text.startsWith("Der KORVANT Scheduler-Dienst ist erreichbar")) << text.toStdString();
    EXPECT_EQ(portal.LastErrorSource(), "");
}

TEST_F(PortalTest, TheAgeLimitComesFromTheMainSettingsFile)
{
    struct Case {
        const char *setting; // nullptr: not set
        int ageSecs;
        bool reachable;
    };
    // The first two rows place the default limit between 100 and 200 seconds. With "300" an age of
    // 200 passes and 400 does not. Taken literally, "0" would refuse 100 seconds, so that row
    // shows the default at work.
    const Case cases[] = {
        {nullptr, 100, true}, {nullptr, 200, false}, {"300", 200, true},
        {"300", 400, false},  {"abc", 200, false}, // no number: the default
        {"0", 100, true},                          // 0 makes no sense as a limit: the default
    };
    QFile ini(db.home().mainIniFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray original = ini.readAll();
    ini.close();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "-") + " / " + std::to_string(c.ageSecs));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each case starts again from the original content, so the settings of earlier cases do
        // not pile up.
        ini.write(original);
        if (c.setting)
            ini.write(QByteArray("\n[Sonderfunktion]\nSchedulerMaxAlterSekunden=") + c.setting + "\n");
        ini.close();
        // Only after the file is closed, so that the new value is really in it when it is read
        // again.
        db.reloadSettings();
        heartbeatSecondsAgo(c.ageSecs);
        EXPECT_EQ(check(), c.reachable) << text.toStdString();
        EXPECT_EQ(state, c.reachable ? 1 : 0);
    }
}

TEST_F(PortalTest, NoHeartbeatAtAllMeansUnreachable)
{
    db.exec("DELETE FROM dbo.tSchedulerStatus");
    EXPECT_FALSE(check());
    EXPECT_EQ(state, 0);
    // -1 marks a missing heartbeat; an age of 0 would look like a fresh one.
    EXPECT_EQ(age, -1);
    EXPECT_TRUE(text.contains("noch nie")) << text.toStdString();
}

// The age is the server's own reckoning: a heartbeat a little ahead of the server's clock is fresh,
// and one whose time is missing counts as not reachable (it used to pass as 0 seconds old), for
// the check and for the sending alike.
TEST_F(PortalTest, AHeartbeatWithoutATimeMeansUnreachable)
{
    heartbeatSecondsAgo(-3);
    EXPECT_TRUE(check());
    EXPECT_EQ(age, 0);

    // The column refuses NULL by itself, so that rule has to go before the time can be blanked.
    db.exec("ALTER TABLE dbo.tSchedulerStatus ALTER COLUMN LetzterHerzschlag DROP NOT NULL");
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = NULL");
    EXPECT_FALSE(check());
    EXPECT_EQ(state, 0);
    EXPECT_TRUE(text.contains("nicht lesbar")) << text.toStdString();
    EXPECT_TRUE(portal.SendMandanten({10101}).contains("nicht lesbar"));
    EXPECT_EQ(outboxRows(), 0);
}

TEST_F(PortalTest, ADatabaseFailureIsRaisedAndItsSourceKept)
{
    db.exec("DROP TABLE dbo.tSchedulerStatus");
    EXPECT_THROW(check(), VbError);
    // The source names the entry point that failed last, so the second call replaces the first
    // one's.
    EXPECT_EQ(portal.LastErrorSource(), "QVR_Applications_Global_PortalCOM.ROTEntrypoint.CheckLmgIsReachable");
    EXPECT_THROW(portal.SendMandanten({10101}), VbError);
    EXPECT_EQ(portal.LastErrorSource(), "QVR_Applications_Global_PortalCOM.ROTEntrypoint.SendMandanten");
}

TEST_F(PortalTest, SendMandantenWritesOneBatchInTheOutbox)
{
    // 10101 is passed twice but written once, in the place where it first appears, which leaves
    // three rows. They share one Stapel value, and the next call gets another.
    EXPECT_EQ(portal.SendMandanten({10101, 10102, 10101, 10106}), "");
    const auto rows = db.rows("SELECT Stapel::text, Ps_Nr FROM dbo.tPortalAusgang ORDER BY Id");
    ASSERT_EQ(rows.size(), 3); // each number once
    EXPECT_EQ(rows[0][1].toInt(), 10101);
    EXPECT_EQ(rows[1][1].toInt(), 10102);
    EXPECT_EQ(rows[2][1].toInt(), 10106);
    EXPECT_EQ(rows[0][0], rows[2][0]);

    EXPECT_EQ(portal.SendMandanten({10108}), "");
    EXPECT_EQ(db.scalar("SELECT count(DISTINCT Stapel) FROM dbo.tPortalAusgang").toInt(), 2);

    EXPECT_EQ(portal.SendMandanten({}), "");
    // Three rows and one more; the empty list succeeds without adding any.
    EXPECT_EQ(outboxRows(), 4);
}

TEST_F(PortalTest, RefusalsComeBackAsTextAndWriteNothing)
{
    // The bad number stands between two good ones: 10101 before it must not be written either,
    // which the row count below confirms.
    QString t = portal.SendMandanten({10101, 0, 10102});
    EXPECT_TRUE(t.startsWith("Die Mandantennummer 0 ist ungültig")) << t.toStdString();
    t = portal.SendMandanten({-5});
    EXPECT_TRUE(t.startsWith("Die Mandantennummer -5 ist ungültig")) << t.toStdString();

    heartbeatSecondsAgo(3600);
    t = portal.SendMandanten({10101});
    EXPECT_TRUE(t.startsWith("Der KORVANT Scheduler-Dienst ist nicht erreichbar")) << t.toStdString();
    EXPECT_TRUE(t.endsWith("Es wurden keine Mandanten an KORVANT Online übergeben.")) << t.toStdString();
    EXPECT_EQ(outboxRows(), 0);
    // A refusal is an answer and not an error, so no source is recorded.
    EXPECT_EQ(portal.LastErrorSource(), "");
}

TEST_F(PortalTest, AFailedSendLeavesNoPartOfTheBatch)
{
    // Lets the first two numbers through and rejects the third, so rows would remain if the batch
    // were not undone as a whole.
    db.exec("ALTER TABLE dbo.tPortalAusgang ADD CONSTRAINT ck_test CHECK (Ps_Nr <> 10106)");
    try {
        portal.SendMandanten({10101, 10102, 10106});
        FAIL() << "no error";
    } catch (const VbError &e) {
        EXPECT_TRUE(e.description().contains("ck_test")) << e.description().toStdString();
    }
    EXPECT_EQ(outboxRows(), 0);
}

} // namespace
