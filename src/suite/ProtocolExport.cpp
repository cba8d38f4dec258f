#include "suite/ProtocolExport.h"

#include "suite/AEProtokollClass.h"

#include "suite/ProtocolFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace {
QString field(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString t = text;
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}
} // namespace

namespace ProtocolExport {

QByteArray csv(const QStringList &header, const QList<QStringList> &rows)
{
    QString text;
    const auto line = [&](const QStringList &cells) {
        QStringList fields;
        for (const QString &c : cells)
            fields << field(c);
        text += fields.join(QLatin1Char(';')) + QLatin1String("\r\n");
    };
    line(header);
    for (const QStringList &r : rows)
        line(r);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QStringList header()
{
    return {QStringLiteral("Zeit"), QStringLiteral("Art"), QStringLiteral("Prozedur"), QStringLiteral("Meldung")};
}

QString kindText(qint32 kind)
{
    switch (kind) {
    case 1: return QStringLiteral("1 Ablauf");
    case 2: return QStringLiteral("2 Problem");
    case 3: return QStringLiteral("3 Hinweis");
    default: return kind == 0 ? QString() : QString::number(kind);
    }
}

QList<QStringList> rowsOfFile(const QString &path)
{
    QList<QStringList> rows;
    for (const ProtocolEntry &e : ProtocolFormat::readFile(path)) {
        QString message = e.raw.isEmpty() ? e.texts.value(1) : e.raw;
        for (int i = 2; i < e.texts.size(); ++i)
            if (!e.texts.at(i).isEmpty())
                message += QStringLiteral(" | ") + e.texts.at(i);
        rows << QStringList{e.time.isValid() ? e.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")) : QString(),
                            kindText(e.kind), e.texts.value(0), message};
    }
    return rows;
}

QString html(const QString &title, const QString &line, const QStringList &header, const QList<QStringList> &rows,
             const std::function<bool(int row)> &highlighted)
{
    QString html = QStringLiteral("<html><body><h3>") + title.toHtmlEscaped() + QStringLiteral("</h3><p>")
                   + line.toHtmlEscaped() + QStringLiteral("</p>")
                   + QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">"
                                    "<thead><tr>");
    for (const QString &h : header)
        html += QStringLiteral("<th>") + h.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead>");
    for (int r = 0; r < rows.size(); ++r) {
        html += highlighted && highlighted(r) ? QStringLiteral("<tr bgcolor=\"#ffcdcd\">") : QStringLiteral("<tr>");
        for (const QString &cell : rows.at(r))
            html += QStringLiteral("<td>") + cell.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))
                    + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table></body></html>");
}

bool save(const QString &path, const std::function<bool(QIODevice &)> &write, QString *error)
{
    QSaveFile f(path);
    int cause = 0;
    const auto step = [&](bool ok) {
        if (!ok && cause == 0)
            cause = errno != 0 ? errno : -1;
        return ok;
    };
    errno = 0;
    const bool done = step(f.open(QIODevice::WriteOnly)) && step(f.setPermissions(AEProtokollClass::filePermissions()))
                      && step(write(f)) && step(f.commit());
    if (done)
        return true;
    if (error) {
        const QFileInfo info(path);
        QString why;
        if (info.isDir())
            why = QStringLiteral("An dieser Stelle steht ein Verzeichnis");
        else if (!info.absoluteDir().exists())
            why = QStringLiteral("Das Verzeichnis \"%1\" gibt es nicht")
                      .arg(QDir::toNativeSeparators(info.absolutePath()));
        else if (cause > 0)
            why = AEProtokollClass::fileErrorText(cause);
        else
            why = QStringLiteral("Die Datei lässt sich nicht anlegen oder schreiben");
        *error = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2.")
                     .arg(QDir::toNativeSeparators(path), why);
    }
    return false;
}

} // namespace ProtocolExport
