#pragma once

#include "db/DbSettings.h"

#include <QString>

// The lock that lets only one changeover (or its undo, or the completion of an interrupted one) run
// at a time on a database: a lock of the database server, held by a session of its own for the
// whole run, so that the server frees it when the program dies, whatever the moment.
//   PostgreSQL  pg_try_advisory_lock on a fixed key (advisory locks belong to one database)
//   SQL Server  sp_getapplock, session owner, exclusive, no wait
// The statement texts are answered before anything is sent, for the protocol. The session is
// opened by the first tryAcquire and closed by release or the destructor, in the thread that made
// the object.
class RunLock {
public:
    // The key of the PostgreSQL advisory lock and the resource name of the SQL Server app lock.
    static constexpr qint64 PostgresKey = 0x564B5F4C4F434BLL; // "VK_LOCK"
    static constexpr const char *Resource = "VemoKanzleiumstellung";

    RunLock();
    explicit RunLock(const DbSettings &settings);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    QString acquireStatement() const;
    QString releaseStatement() const;
    // True when the lock is ours now; false when another session holds it. A failure to reach the
    // server raises a VbError.
    bool tryAcquire();
    // The lock is still ours: its session is alive and holds it. A session that a server restart
    // or a failover ended has lost it: then the session goes, and tryAcquire can take the lock
    // again on a new one (unless another program took it meanwhile).
    QString checkStatement() const;
    bool stillHeld();
    // Some session, this program's or another's, holds the lock now: a run is going on. Asked on a
    // connection of its own, without taking the lock.
    QString heldStatement() const;
    bool heldBySomeone();
    // Gives the lock back and ends the session; harmless when it is not held.
    void release();
    bool held() const { return m_held; }

private:
    DbSettings m_settings;
    QString m_connectionName;
    bool m_held = false;
};
