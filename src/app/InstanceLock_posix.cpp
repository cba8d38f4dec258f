#include "InstanceLock.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

struct InstanceLock::Private {
    std::unique_ptr<QLockFile> lock;
};

InstanceLock::InstanceLock(const QString &name) : d(std::make_unique<Private>())
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".lock"));
    m_infoPath = path + QStringLiteral(".info");
    d->lock = std::make_unique<QLockFile>(path);
    d->lock->setStaleLockTime(0); // only a holder that no longer runs leaves it stale
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock() { return d->lock->tryLock(0); }

void InstanceLock::unlock() { d->lock->unlock(); }

bool InstanceLock::holder(qint64 *pid, QString *host) const
{
    QString app;
    return d->lock->getLockInfo(pid, host, &app);
}
