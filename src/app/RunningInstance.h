#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class InstanceLock;
class QWidget;

// Whether the program already runs on this suite home, for this user on this machine (on Windows:
// in this Windows session). The first instance holds a lock (InstanceLock.h: a lock file on
// Linux, a named mutex on Windows) and keeps beside it who it is (process, machine, start,
// employee, protocol); a second instance finds the lock taken and tells the user which instance
// runs, instead of opening silently on top of it. The second one may still be used (for
// previews); the lock of a holder that died is free again.
class RunningInstance {
public:
    struct Info {
        qint64 pid = 0;
        QString host;
        QDateTime started;
        qint32 mitId = 0;
        QString protocol;
    };

    explicit RunningInstance(const QString &suiteHomeRoot);
    ~RunningInstance();

    // Takes the lock; false when another instance holds it (other() then says which).
    bool acquire();
    bool holdsLock() const { return m_held; }
    // The instance that holds the lock, as far as it recorded itself.
    std::optional<Info> other() const;
    // After the login: who runs this instance (for a second one's notice).
    void record(qint32 mitId, const QString &protocolFile);

    // runGoingOn: a changeover (or its undo) holds the run lock now; the notice says so.
    static QString noticeText(const Info &running, bool runGoingOn = false);
    // The notice, as an information box over the window.
    static void tell(QWidget *parent, const Info &running, bool runGoingOn = false);

private:
    void writeInfo(const Info &info) const;

    std::unique_ptr<InstanceLock> m_lock;
    bool m_held = false;
    QDateTime m_started;
};
