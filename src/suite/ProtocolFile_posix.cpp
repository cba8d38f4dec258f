// The protocol file on Linux: a file descriptor, mode 0600 or 0640 from its creation on.
#include "suite/ProtocolFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString cause(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("Auf dem Datenträger ist nicht genug Speicherplatz");
    case EDQUOT: return QStringLiteral("Das Speicherkontingent (Quota) auf dem Datenträger ist erschöpft");
    case EROFS: return QStringLiteral("Der Datenträger ist schreibgeschützt");
    case EACCES:
    case EPERM: return QStringLiteral("Keine Berechtigung");
    case EIO: return QStringLiteral("Ein-/Ausgabefehler des Datenträgers");
    case EFBIG: return QStringLiteral("Die Datei ist zu groß");
    case EISDIR: return QStringLiteral("An dieser Stelle steht ein Verzeichnis");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

ProtocolFile::Failure failureOf(int error) { return {cause(error), error == ENOSPC}; }
} // namespace

QString ProtocolFile::errnoText(int error) { return cause(error); }

bool ProtocolFile::isOpen() const { return m_handle >= 0; }

void ProtocolFile::close()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
    m_handle = -1;
}

ProtocolFile::Created ProtocolFile::create(const QString &path, bool groupMayRead, Failure *failure)
{
    close();
    // The mode is set on creation, so the file is never readable by others, not even for a moment.
    const mode_t mode = groupMayRead ? 0640 : 0600;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        *failure = failureOf(error);
        return error == EEXIST ? Created::Exists : Created::Failed;
    }
    // The process's umask may only take rights away; set exactly the ones wanted.
    ::fchmod(fd, mode);
    m_handle = fd;
    return Created::Yes;
}

bool ProtocolFile::reopen(const QString &path)
{
    close();
    m_handle = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    return m_handle >= 0;
}

bool ProtocolFile::append(const QByteArray &bytes, Failure *failure)
{
    const int fd = int(m_handle);
    const off_t before = ::lseek(fd, 0, SEEK_END);
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (!error && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    if (!error)
        return true;
    if (before >= 0)
        (void)::ftruncate(fd, before);
    *failure = failureOf(error);
    return false;
}
