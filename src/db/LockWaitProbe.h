#pragma once

#include "db/DbSettings.h"

#include <QString>

// Asks the server, on a session of its own, whether another session's statement is waiting for
// rows or a table that a third one holds locked (PostgreSQL: pg_stat_activity's wait event of
// kind Lock; SQL Server: a blocking session in sys.dm_exec_requests). The grid asks it while a
// preview's first rows do not come, the window while a run's statement takes long, so that they
// can say why. The session is opened by the first ask and closed by the destructor, in the thread
// that made the object. An answer the server refuses (no right to see other sessions) counts as
// "not waiting": the question only explains a wait, it never stops anything.
class LockWaitProbe {
public:
    explicit LockWaitProbe(const DbSettings &settings);
    ~LockWaitProbe();
    LockWaitProbe(const LockWaitProbe &) = delete;
    LockWaitProbe &operator=(const LockWaitProbe &) = delete;

    // The statement that asks about the session `sessionId`, answered before anything is sent.
    static QString statement(bool postgres, qint64 sessionId);
    QString statementFor(qint64 sessionId) const { return statement(m_settings.isPostgres(), sessionId); }
    // True when that session waits for a lock now. Never raises.
    bool isWaiting(qint64 sessionId);

private:
    DbSettings m_settings;
    QString m_connectionName;
    bool m_broken = false;
};
