#include "suite/AEProtokollClass.h"

#include "errors/ComponentFactory.h"
#include "errors/VbError.h"
#include "suite/Clock.h"
#include "suite/ProtocolDisplay.h"
#include "suite/ProtocolFormat.h"
#include "suite/SuiteHome.h"

#include "db/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kSource = QStringLiteral("srvAEProtokoll.AEProtokollClass");
constexpr int kMaxSameName = 999;

// The suite's setting that lets the owner's group read the protocols.
bool groupMayRead()
{
    return IniFile::readValue(SuiteHome::current().mainIniFile(), QStringLiteral("Protokoll"),
                              QStringLiteral("GruppeDarfLesen"))
           == QLatin1String("1");
}

// The cause of a failed write or creation in the user's words.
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

QString withSuffix(const QString &name, int n) { return n <= 1 ? name : name + QLatin1Char('_') + QString::number(n); }

// A file, not a directory, where the protocol directory should be: said as such.
[[noreturn]] void notADirectory(const QString &directory)
{
    throw VbError(
        76,
        QStringLiteral("Das Protokollverzeichnis \"") + QDir::toNativeSeparators(directory)
            + QStringLiteral("\" ist eine Datei, kein Verzeichnis. Bitte prüfen Sie die Einstellung der Suite."),
        kSource);
}
} // namespace

QFileDevice::Permissions AEProtokollClass::filePermissions()
{
    QFileDevice::Permissions p =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    if (groupMayRead())
        p |= QFileDevice::ReadGroup;
    return p;
}

QString AEProtokollClass::fileErrorText(int error) { return cause(error); }

std::unique_ptr<IAEProtokoll> IAEProtokoll::createDefault() { return std::make_unique<AEProtokollClass>(); }

AEProtokollClass::AEProtokollClass() = default;
AEProtokollClass::~AEProtokollClass() { close(); }

void AEProtokollClass::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QString AEProtokollClass::filePath() const
{
    if (!m_created.isEmpty())
        return m_created;
    if (m_directory.isEmpty() || m_fileName.isEmpty())
        return {};
    return QDir(m_directory).filePath(m_fileName + QLatin1String(Extension));
}

void AEProtokollClass::SetDirectory(const QString &directory)
{
    const QFileInfo info(directory);
    if (directory.trimmed().isEmpty())
        throw VbError(76, QStringLiteral("Es ist kein Protokollverzeichnis angegeben."), kSource);
    if (info.exists() && !info.isDir())
        notADirectory(directory);
    if (!info.isDir())
        throw VbError(
            76,
            QStringLiteral("Das Protokollverzeichnis \"") + QDir::toNativeSeparators(directory)
                + QStringLiteral("\" gibt es nicht. Bitte legen Sie es an oder prüfen Sie die Einstellung der Suite."),
            kSource);
    if (!info.isWritable())
        throw VbError(75,
                      QStringLiteral("In das Protokollverzeichnis \"") + QDir::toNativeSeparators(directory)
                          + QStringLiteral("\" darf nicht geschrieben werden."),
                      kSource);
    m_directory = directory;
    m_created.clear();
    if (isActive())
        open();
}

void AEProtokollClass::SetFileName(const QString &fileName)
{
    // The name is a name, not a path: it must not lead out of the protocol directory.
    if (fileName.trimmed().isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
        || fileName == QLatin1String("..") || fileName == QLatin1String("."))
        throw VbError(5,
                      QStringLiteral("Der Name der Protokolldatei \"") + fileName
                          + QStringLiteral("\" ist ungültig (leer oder mit Verzeichnisangabe)."),
                      kSource);
    m_fileName = fileName;
    m_created.clear();
    if (isActive())
        open();
}

void AEProtokollClass::SetApplication(const QString &application) { m_application = application; }

void AEProtokollClass::SetActive(bool active)
{
    if (!active) {
        close();
        return;
    }
    if (m_directory.isEmpty())
        throw VbError(
            76, QStringLiteral("Das Protokoll kann nicht aktiviert werden: es ist kein Protokollverzeichnis gesetzt."),
            kSource);
    if (m_fileName.isEmpty())
        throw VbError(5, QStringLiteral("Das Protokoll kann nicht aktiviert werden: es ist kein Dateiname gesetzt."),
                      kSource);
    open();
}

void AEProtokollClass::open()
{
    close();
    if (QFileInfo(m_directory).exists() && !QFileInfo(m_directory).isDir())
        notADirectory(m_directory);
    if (!QFileInfo(m_directory).isDir())
        throw VbError(76,
                      QStringLiteral("Das Protokollverzeichnis \"") + QDir::toNativeSeparators(m_directory)
                          + QStringLiteral("\" gibt es nicht (mehr)."),
                      kSource);
    const mode_t mode = groupMayRead() ? 0640 : 0600;
    // A reactivation goes on in the file this object created.
    if (!m_created.isEmpty()) {
        m_fd = ::open(QFile::encodeName(m_created).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd >= 0)
            return;
    }
    // Created new, never taken over: a second run of the same second gets a name of its own. The
    // mode is set on creation, so the file is never readable by others, not even for a moment.
    QString path;
    int error = 0;
    for (int n = 1; n <= kMaxSameName && m_fd < 0; ++n) {
        path = QDir(m_directory).filePath(withSuffix(m_fileName, n) + QLatin1String(Extension));
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, mode);
        error = m_fd < 0 ? errno : 0;
        if (m_fd < 0 && error != EEXIST)
            break;
    }
    if (m_fd < 0)
        throw VbError(75,
                      QStringLiteral("Die Protokolldatei \"") + QDir::toNativeSeparators(path)
                          + QStringLiteral("\" im Protokollverzeichnis \"") + QDir::toNativeSeparators(m_directory)
                          + QStringLiteral("\" kann nicht angelegt werden: ") + cause(error) + QLatin1Char('.'),
                      kSource);
    // The process's umask may only take rights away; set exactly the ones wanted.
    ::fchmod(m_fd, mode);
    m_created = path;
}

void AEProtokollClass::WriteEntry(qint32 kind, const QStringList &texts)
{
    if (texts.size() > ProtocolFormat::TextCount)
        throw VbError(
            ErrNo::SubscriptOutOfRange,
            QStringLiteral("Ein Protokolleintrag hat höchstens sieben Texte (übergeben: %1).").arg(texts.size()),
            kSource);
    if (!isActive())
        return;
    const QByteArray line = (ProtocolFormat::formatLine(Clock::now(), kind, texts) + QLatin1Char('\n')).toUtf8();
    // One write at the file's end; a short write (a full disk) is taken back, so the file never
    // ends in half an entry.
    const off_t before = ::lseek(m_fd, 0, SEEK_END);
    qsizetype done = 0;
    int error = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (!error && ::fsync(m_fd) != 0 && errno != EINVAL)
        error = errno;
    if (error) {
        if (before >= 0)
            (void)::ftruncate(m_fd, before);
        throw VbError(error == ENOSPC ? 61 : 75,
                      QStringLiteral("Der Protokolleintrag konnte nicht in die Datei \"")
                          + QDir::toNativeSeparators(filePath()) + QStringLiteral("\" geschrieben werden: ")
                          + cause(error) + QLatin1Char('.'),
                      kSource);
    }
}

void AEProtokollClass::ShowProtocol(const QString &application, const QString &caption)
{
    const QString path = filePath();
    if (path.isEmpty())
        throw VbError(5, QStringLiteral("Das Protokoll kann nicht angezeigt werden: es ist noch nicht eingerichtet."),
                      kSource);
    ComponentFactory<IProtocolDisplay>::create()->show(path, application.isEmpty() ? m_application : application,
                                                       caption);
}
