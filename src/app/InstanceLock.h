#pragma once

#include <QString>
#include <memory>

// The lock that makes the first instance on a suite home the first: a lock file in the user's
// runtime directory on Linux (InstanceLock_posix.cpp; the lock of a holder that died is taken
// over), a named mutex of the Windows session on Windows (InstanceLock_win.cpp; the system drops
// it with its holder). Beside it, at infoPath(), the holder notes who it is.
class InstanceLock {
public:
    // name: the same for every instance on the same suite home.
    explicit InstanceLock(const QString &name);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    bool tryLock();
    void unlock();
    // The holder's process and machine as far as the lock knows them; false when it knows nothing.
    bool holder(qint64 *pid, QString *host) const;
    const QString &infoPath() const { return m_infoPath; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_infoPath;
};
