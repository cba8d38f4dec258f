#include "db/LockWaitProbe.h"

#include "db/DbConnection.h"

#include <QSqlQuery>

LockWaitProbe::LockWaitProbe(const DbSettings &settings) : m_settings(settings) {}

LockWaitProbe::~LockWaitProbe()
{
    if (!m_connectionName.isEmpty())
        DbConnection::close(m_connectionName);
}

QString LockWaitProbe::statement(bool postgres, qint64 sessionId)
{
    if (postgres)
        return QStringLiteral("SELECT COUNT(*) AS vk_wartet FROM pg_stat_activity WHERE pid = %1 "
                              "AND wait_event_type = 'Lock'")
            .arg(sessionId);
    return QStringLiteral("SELECT COUNT(*) AS vk_wartet FROM sys.dm_exec_requests WHERE session_id = %1 "
                          "AND blocking_session_id <> 0")
        .arg(sessionId);
}

bool LockWaitProbe::isWaiting(qint64 sessionId)
{
    if (sessionId <= 0 || m_broken)
        return false;
    try {
        if (m_connectionName.isEmpty())
            m_connectionName = DbConnection::openDefault(QStringLiteral("LockWaitProbe"), m_settings).connectionName();
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        QSqlQuery q = DbConnection::query(db);
        // A catalogue view: the same text on both servers' dialects.
        if (!q.exec(statementFor(sessionId)) || !q.next()) {
            m_broken = true; // no right to see the sessions: not asked again
            return false;
        }
        return q.value(0).toLongLong() > 0;
    } catch (...) {
        m_broken = true;
        return false;
    }
}
