#include "suite/ProtocolFormat.h"

#include <QFile>

QString ProtocolFormat::escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

QString ProtocolFormat::unescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar n = text.at(i + 1);
        switch (n.unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 'n': out += QLatin1Char('\n'); break;
        default:
            out += c;
            out += n;
            break; // not written by us: keep it as it stands
        }
        ++i;
    }
    return out;
}

QString ProtocolFormat::formatLine(const QDateTime &time, qint32 kind, const QStringList &texts)
{
    const QDateTime t = time.toOffsetFromUtc(time.offsetFromUtc());
    QString line = t.toString(Qt::ISODateWithMs) + QLatin1Char('\t') + QString::number(kind);
    for (int i = 0; i < TextCount; ++i)
        line += QLatin1Char('\t') + escape(i < texts.size() ? texts.at(i) : QString());
    return line;
}

ProtocolEntry ProtocolFormat::parseLine(const QString &line)
{
    ProtocolEntry e;
    const QStringList fields = line.split(QLatin1Char('\t'));
    bool ok = false;
    const qint32 kind = fields.size() == TextCount + 2 ? fields.at(1).toInt(&ok) : 0;
    const QDateTime time = ok ? QDateTime::fromString(fields.at(0), Qt::ISODateWithMs) : QDateTime();
    if (!ok || !time.isValid()) {
        e.raw = line;
        for (int i = 0; i < TextCount; ++i)
            e.texts.append(QString());
        return e;
    }
    e.time = time;
    e.kind = kind;
    for (int i = 0; i < TextCount; ++i)
        e.texts.append(unescape(fields.at(i + 2)));
    return e;
}

QList<ProtocolEntry> ProtocolFormat::readFile(const QString &path)
{
    QList<ProtocolEntry> entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    const QString all = QString::fromUtf8(f.readAll());
    for (const QString &line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        entries.append(parseLine(line));
    return entries;
}
