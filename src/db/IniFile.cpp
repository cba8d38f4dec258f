#include "db/IniFile.h"

#include "db/FileStamp.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <memory>

// The files are read as bytes and handed on as UTF-8; no wide-character conversion is needed.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION // Debian ships the template bodies behind this switch
#include <SimpleIni.h>

namespace {

struct Parsed {
    QByteArray stamp; // size, inode and change times: a changed file is read again
    QString problem;  // unreadableReason()
    std::unique_ptr<CSimpleIniA> ini;
};

QMutex g_mutex;
QHash<QString, std::shared_ptr<const Parsed>> g_files;

QString describeProblem(const QString &filePath, const QByteArray &bytes, const QFile &file, bool opened)
{
    if (!opened)
        return QStringLiteral("Die Datei \"") + filePath + QStringLiteral("\" kann nicht gelesen werden (")
               + file.errorString() + QStringLiteral(").");
    // A settings file is text: a NUL byte or bytes that are no UTF-8 mean a wrong or damaged file.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (bytes.contains('\0') || utf8.hasError())
        return QStringLiteral("Die Datei \"") + filePath
               + QStringLiteral("\" kann nicht gelesen werden: sie ist keine Textdatei (UTF-8).");
    return {};
}

std::shared_ptr<const Parsed> parsed(const QString &filePath)
{
    if (filePath.isEmpty())
        return {};
    const QFileInfo info(filePath);
    if (!info.exists())
        return {};
    const qint64 size = info.size();
    QByteArray stamp = QByteArray::number(size) + ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    // A file rewritten within the same millisecond with the same size must still count as new.
    if (const QByteArray precise = FileStamp::precise(filePath); !precise.isEmpty())
        stamp += ' ' + precise;
    QMutexLocker lock(&g_mutex);
    auto it = g_files.constFind(filePath);
    if (it != g_files.cend() && (*it)->stamp == stamp)
        return *it;
    auto p = std::make_shared<Parsed>();
    p->stamp = stamp;
    if (info.isDir()) {
        p->problem = QStringLiteral("Die Datei \"") + filePath
                     + QStringLiteral("\" kann nicht gelesen werden: es ist ein Verzeichnis.");
    } else {
        QFile f(filePath);
        const bool opened = f.open(QIODevice::ReadOnly);
        const QByteArray bytes = opened ? f.readAll() : QByteArray();
        p->problem = describeProblem(filePath, bytes, f, opened);
        if (p->problem.isEmpty()) {
            p->ini = std::make_unique<CSimpleIniA>();
            p->ini->SetUnicode(true);  // skip a UTF-8 byte order mark
            p->ini->SetMultiKey(true); // keep every value of a doubled key; the first one counts
            if (p->ini->LoadData(bytes.constData(), size_t(bytes.size())) < 0)
                p->problem =
                    QStringLiteral("Die Datei \"") + filePath + QStringLiteral("\" kann nicht gelesen werden.");
        }
    }
    g_files.insert(filePath, p);
    return p;
}

// The first value of the key in the order of the file (SimpleIni merges a doubled section).
const char *firstValue(const Parsed &p, const QString &section, const QString &key)
{
    if (!p.ini)
        return nullptr;
    CSimpleIniA::TNamesDepend values;
    if (!p.ini->GetAllValues(section.toUtf8().constData(), key.toUtf8().constData(), values) || values.empty())
        return nullptr;
    values.sort(CSimpleIniA::Entry::LoadOrder());
    return values.front().pItem;
}
} // namespace

namespace IniFile {

QString readValue(const QString &filePath, const QString &section, const QString &key)
{
    const auto p = parsed(filePath);
    const char *v = p ? firstValue(*p, section, key) : nullptr;
    return v ? QString::fromUtf8(v).trimmed() : QString();
}

bool hasKey(const QString &filePath, const QString &section, const QString &key)
{
    const auto p = parsed(filePath);
    return p && firstValue(*p, section, key) != nullptr;
}

QString unreadableReason(const QString &filePath)
{
    const auto p = parsed(filePath);
    return p ? p->problem : QString();
}

} // namespace IniFile
