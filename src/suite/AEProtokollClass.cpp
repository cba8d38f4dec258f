// AEProtokollClass: the protocol object (one file per run, one line per entry, each synced to disk).
#include "suite/AEProtokollClass.h"

#include "errors/ComponentFactory.h"
#include "errors/VbError.h"
#include "suite/Clock.h"
#include "suite/ProtocolDisplay.h"
#include "suite/ProtocolFile.h"
#include "suite/ProtocolFormat.h"
#include "suite/SuiteSettings.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kSource = QStringLiteral("srvAEProtokoll.AEProtokollClass");
constexpr int kMaxSameName = 999;

// The suite's setting that lets the owner's group read the protocols.
bool groupMayRead() { return SuiteSettings::current().protocolGroupMayRead; }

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

QString AEProtokollClass::fileErrorText(int error) { return ProtocolFile::errnoText(error); }

std::unique_ptr<IAEProtokoll> IAEProtokoll::createDefault() { return std::make_unique<AEProtokollClass>(); }

AEProtokollClass::AEProtokollClass() : m_file(std::make_unique<ProtocolFile>()) {}
AEProtokollClass::~AEProtokollClass() = default;

bool AEProtokollClass::isActive() const { return m_file->isOpen(); }

void AEProtokollClass::close() { m_file->close(); }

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
    // A reactivation goes on in the file this object created.
    if (!m_created.isEmpty() && m_file->reopen(m_created))
        return;
    // Created new, never taken over: a second run of the same second gets a name of its own.
    const bool groupRead = groupMayRead();
    QString path;
    ProtocolFile::Failure failure;
    ProtocolFile::Created created = ProtocolFile::Created::Exists;
    for (int n = 1; n <= kMaxSameName && created == ProtocolFile::Created::Exists; ++n) {
        path = QDir(m_directory).filePath(withSuffix(m_fileName, n) + QLatin1String(Extension));
        created = m_file->create(path, groupRead, &failure);
    }
    if (created != ProtocolFile::Created::Yes)
        throw VbError(75,
                      QStringLiteral("Die Protokolldatei \"") + QDir::toNativeSeparators(path)
                          + QStringLiteral("\" im Protokollverzeichnis \"") + QDir::toNativeSeparators(m_directory)
                          + QStringLiteral("\" kann nicht angelegt werden: ") + failure.cause + QLatin1Char('.'),
                      kSource);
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
    ProtocolFile::Failure failure;
    if (!m_file->append(line, &failure))
        throw VbError(failure.diskFull ? 61 : 75,
                      QStringLiteral("Der Protokolleintrag konnte nicht in die Datei \"")
                          + QDir::toNativeSeparators(filePath()) + QStringLiteral("\" geschrieben werden: ")
                          + failure.cause + QLatin1Char('.'),
                      kSource);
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
