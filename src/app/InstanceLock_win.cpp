#include "InstanceLock.h"

#include <QDir>
#include <QFile>

#include <windows.h>

struct InstanceLock::Private {
    QString mutexName;
    HANDLE mutex = nullptr;
};

InstanceLock::InstanceLock(const QString &name) : d(std::make_unique<Private>())
{
    // "Local\": the user's Windows session, as the Linux lock belongs to the user's runtime directory.
    d->mutexName = QStringLiteral("Local\\") + name;
    m_infoPath = QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock.info"));
}

InstanceLock::~InstanceLock() { unlock(); }

bool InstanceLock::tryLock()
{
    if (d->mutex)
        return true;
    HANDLE h = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(d->mutexName.utf16()));
    // The object exists while its holder keeps it open; an instance that only found it lets go of
    // it at once, so that the object goes with the holder. No access at all: another user's.
    if (!h)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return false;
    }
    d->mutex = h;
    return true;
}

void InstanceLock::unlock()
{
    if (d->mutex)
        CloseHandle(d->mutex);
    d->mutex = nullptr;
}

// The mutex knows no holder: the holder's note says it, when that process still runs.
bool InstanceLock::holder(qint64 *pid, QString *host) const
{
    QFile f(m_infoPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    bool ok = false;
    const qint64 id = lines.value(0).toLongLong(&ok);
    if (!ok || id <= 0)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(id));
    if (!process)
        return false;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    if (!running)
        return false;
    *pid = id;
    *host = QString::fromUtf8(lines.value(1));
    return true;
}
