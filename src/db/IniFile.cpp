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

// A settings file is a few kilobytes; anything much larger is no settings file, and reading it
// would only cost time and memory.
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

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
               + QStringLiteral("\" kann nicht gelesen werden: sie ist keine Textdatei (UTF-8).")
               + (bytes.contains('\0') ? QString()
                                       : QStringLiteral(" Vermutlich wurde sie in der Codepage von Windows (ANSI) "
                                                        "gespeichert: bitte im Editor mit der Codierung UTF-8 "
                                                        "speichern."));
    return {};
}

// The file without the repeated occurrences of a section: the Windows profile functions read a
// section's first occurrence only, while SimpleIni would merge them. Section lines are found as
// SimpleIni finds them: "[" as the first character that is no blank, the name up to "]" on the
// same line; comment lines start with ";" or "#".
QByteArray firstSectionsOnly(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    QList<QByteArray> seen;
    bool skip = false;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = bytes.mid(pos, end - pos);
        QByteArray text = line;
        if (pos == 0 && text.startsWith("\xEF\xBB\xBF"))
            text.remove(0, 3);
        text = text.trimmed();
        const qsizetype close = text.indexOf(']');
        if (text.startsWith('[') && close > 0) {
            const QByteArray name = text.mid(1, close - 1).trimmed().toLower();
            skip = seen.contains(name);
            if (!skip)
                seen.append(name);
        }
        if (!skip)
            out += line;
        pos = end;
    }
    return out;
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
    const QString tooLarge =
        QStringLiteral("Die Datei \"") + filePath
        + QStringLiteral("\" kann nicht gelesen werden: sie ist zu groß für eine Einstellungsdatei "
                         "(höchstens %1 MB).")
              .arg(kMaxBytes / (1024 * 1024));
    if (info.isDir()) {
        p->problem = QStringLiteral("Die Datei \"") + filePath
                     + QStringLiteral("\" kann nicht gelesen werden: es ist ein Verzeichnis.");
    } else if (!info.isFile()) {
        // A pipe would wait for a writer forever, a device deliver bytes without end.
        p->problem = QStringLiteral("Die Datei \"") + filePath
                     + QStringLiteral("\" kann nicht gelesen werden: sie ist keine gewöhnliche Datei (sondern z. B. "
                                      "eine Pipe oder ein Gerät).");
    } else if (size > kMaxBytes) {
        p->problem = tooLarge;
    } else {
        QFile f(filePath);
        const bool opened = f.open(QIODevice::ReadOnly);
        // Never more than the limit, also when the file grew since it was looked at.
        const QByteArray bytes = opened ? f.read(kMaxBytes + 1) : QByteArray();
        p->problem = bytes.size() > kMaxBytes ? tooLarge : describeProblem(filePath, bytes, f, opened);
        if (p->problem.isEmpty()) {
            p->ini = std::make_unique<CSimpleIniA>();
            p->ini->SetUnicode(true);  // skip a UTF-8 byte order mark
            p->ini->SetMultiKey(true); // keep every value of a doubled key; the first one counts
            const QByteArray first = firstSectionsOnly(bytes);
            if (p->ini->LoadData(first.constData(), size_t(first.size())) < 0)
                p->problem =
                    QStringLiteral("Die Datei \"") + filePath + QStringLiteral("\" kann nicht gelesen werden.");
        }
    }
    g_files.insert(filePath, p);
    return p;
}

// The first value of the key in the order of the file (a doubled section is read in its first
// occurrence only).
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
