#pragma once

#include <QProcess>
#include <QString>

// The scheduler stand-in (tools/vk_scheduler) for the tests that need a live scheduler: started
// on a suite home, it renews the heartbeat in that suite's database until stop() or the end of
// the object.
class SchedulerStandIn {
public:
    explicit SchedulerStandIn(const QString &suiteHome, double intervalSeconds = 20);
    ~SchedulerStandIn();
    SchedulerStandIn(const SchedulerStandIn &) = delete;
    SchedulerStandIn &operator=(const SchedulerStandIn &) = delete;

    // Waits for the first heartbeat written; false when the stand-in failed or did not write one.
    bool waitForFirstBeat(int ms = 30000);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Ends it as a service manager would (SIGTERM) and answers its exit code (-1: did not end).
    int stop();
    QString errorOutput();

    static QString program();

private:
    QProcess m_process;
    QByteArray m_out;
};
