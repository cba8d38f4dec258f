#include "RunningInstance.h"

#include "InstanceLock.h"
#include "errors/BSErrorHandling.h"
#include "widgets/MessageBoxService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

RunningInstance::RunningInstance(const QString &suiteHomeRoot)
{
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(suiteHomeRoot).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    m_lock = std::make_unique<InstanceLock>(QStringLiteral("VemoKanzleiumstellung-") + QString::fromLatin1(key));
}

RunningInstance::~RunningInstance()
{
    if (m_held) {
        QFile::remove(m_lock->infoPath());
        m_lock->unlock();
    }
}

bool RunningInstance::acquire()
{
    if (m_held)
        return true;
    m_held = m_lock->tryLock();
    if (m_held) {
        m_started = QDateTime::currentDateTime();
        writeInfo({QCoreApplication::applicationPid(), QSysInfo::machineHostName(), m_started, 0, QString()});
    }
    return m_held;
}

void RunningInstance::record(qint32 mitId, const QString &protocolFile)
{
    if (m_held)
        writeInfo({QCoreApplication::applicationPid(), QSysInfo::machineHostName(), m_started, mitId,
                   QFileInfo(protocolFile).completeBaseName()});
}

void RunningInstance::writeInfo(const Info &info) const
{
    QSaveFile f(m_lock->infoPath());
    if (!f.open(QIODevice::WriteOnly))
        return; // the notice of a second instance then says less
    f.write(QStringLiteral("%1\n%2\n%3\n%4\n%5\n")
                .arg(info.pid)
                .arg(info.host, info.started.toString(Qt::ISODate))
                .arg(info.mitId)
                .arg(info.protocol)
                .toUtf8());
    f.commit();
}

std::optional<RunningInstance::Info> RunningInstance::other() const
{
    if (m_held)
        return std::nullopt;
    Info info;
    if (!m_lock->holder(&info.pid, &info.host))
        return std::nullopt;
    QFile f(m_lock->infoPath());
    if (f.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (lines.value(0).toLongLong() == info.pid) { // written by the holder, not by an earlier one
            info.started = QDateTime::fromString(lines.value(2), Qt::ISODate);
            info.mitId = lines.value(3).toInt();
            info.protocol = lines.value(4);
        }
    }
    return info;
}

QString RunningInstance::noticeText(const Info &running, bool runGoingOn)
{
    QString who = QStringLiteral("Prozess %1 auf %2").arg(running.pid).arg(running.host);
    if (running.started.isValid())
        who += running.started.toString(QStringLiteral(", 'gestartet am' dd.MM.yyyy 'um' HH:mm:ss"));
    if (running.mitId != 0)
        who += QStringLiteral(", angemeldet mit Mitarbeiter-Id %1").arg(running.mitId);
    if (!running.protocol.isEmpty())
        who += QStringLiteral(", Protokoll ") + running.protocol;
    QString text =
        QStringLiteral("Vemo Kanzleiumstellung läuft bereits (") + who + QStringLiteral(").") + kCrLf + kCrLf;
    if (runGoingOn)
        text += QStringLiteral("Gerade läuft eine Umstellung (oder ihr Rückgängigmachen); ihr Fortschritt steht im "
                               "Fenster des anderen Programms. Warten Sie, bis sie beendet ist.")
                + kCrLf + kCrLf;
    return text
           + QStringLiteral("Dieses Fenster können Sie für Vorschauen nutzen. Führen Sie eine Umstellung nur in "
                            "einem Fenster aus.");
}

void RunningInstance::tell(QWidget *parent, const Info &running, bool runGoingOn)
{
    MessageBoxService::show(parent, noticeText(running, runGoingOn), QStringLiteral("Vemo Kanzleiumstellung"),
                            MessageBoxService::Information, MessageBoxService::Ok);
}
