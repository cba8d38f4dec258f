#include "SchedulerStandIn.h"
#include "ToolPath.h"

#include <QElapsedTimer>
#include <QFileInfo>

QString SchedulerStandIn::program() { return toolPath(QStringLiteral("vk_scheduler")); }

SchedulerStandIn::SchedulerStandIn(const QString &suiteHome, double intervalSeconds)
{
    m_process.start(program(), {QStringLiteral("--suite-home=") + suiteHome,
                                QStringLiteral("--intervall=") + QString::number(intervalSeconds)});
}

SchedulerStandIn::~SchedulerStandIn() { stop(); }

bool SchedulerStandIn::waitForFirstBeat(int ms)
{
    if (!m_process.waitForStarted(ms))
        return false;
    QElapsedTimer t;
    t.start();
    while (!m_out.contains("Herzschlag erneuert")) {
        if (m_process.state() == QProcess::NotRunning || t.elapsed() > ms)
            return false;
        m_process.waitForReadyRead(100);
        m_out += m_process.readAllStandardOutput();
    }
    return true;
}

int SchedulerStandIn::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString SchedulerStandIn::errorOutput() { return QString::fromUtf8(m_process.readAllStandardError()); }
