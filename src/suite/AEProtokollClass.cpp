#include "suite/AEProtokollClass.h"

#include "errors/ComponentFactory.h"
#include "errors/VbError.h"
#include "suite/Clock.h"
#include "suite/ProtocolDisplay.h"
#include "suite/ProtocolFormat.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
const QString kSource = QStringLiteral("srvAEProtokoll.AEProtokollClass");

bool syncToDisk(QFile &f)
{
#ifdef Q_OS_WIN
    return _commit(f.handle()) == 0;
#else
    return ::fsync(f.handle()) == 0;
#endif
}
} // namespace

std::unique_ptr<IAEProtokoll> IAEProtokoll::createDefault() { return std::make_unique<AEProtokollClass>(); }

AEProtokollClass::AEProtokollClass() = default;
AEProtokollClass::~AEProtokollClass() = default;

QString AEProtokollClass::filePath() const
{
    if (m_directory.isEmpty() || m_fileName.isEmpty())
        return {};
    return QDir(m_directory).filePath(m_fileName + QLatin1String(Extension));
}

void AEProtokollClass::SetDirectory(const QString &directory)
{
    const QFileInfo info(directory);
    if (directory.trimmed().isEmpty())
        throw VbError(76, QStringLiteral("Es ist kein Protokollverzeichnis angegeben."), kSource);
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
    if (isActive())
        open();
}

void AEProtokollClass::SetApplication(const QString &application) { m_application = application; }

void AEProtokollClass::SetActive(bool active)
{
    if (!active) {
        m_file.close();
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
    m_file.close();
    const QString path = filePath();
    if (!QFileInfo(m_directory).isDir())
        throw VbError(76,
                      QStringLiteral("Das Protokollverzeichnis \"") + QDir::toNativeSeparators(m_directory)
                          + QStringLiteral("\" gibt es nicht (mehr)."),
                      kSource);
    m_file.setFileName(path);
    // Unbuffered append: each entry goes to the file in one write at its end, also when a
    // second run writes to the same file.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw VbError(75,
                      QStringLiteral("Die Protokolldatei \"") + QDir::toNativeSeparators(path)
                          + QStringLiteral("\" im Protokollverzeichnis \"") + QDir::toNativeSeparators(m_directory)
                          + QStringLiteral("\" kann nicht geöffnet werden: ") + m_file.errorString(),
                      kSource);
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
    if (m_file.write(line) != line.size() || !syncToDisk(m_file))
        throw VbError(75,
                      QStringLiteral("Der Protokolleintrag konnte nicht in die Datei \"")
                          + QDir::toNativeSeparators(m_file.fileName()) + QStringLiteral("\" geschrieben werden: ")
                          + m_file.errorString(),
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
