// Reads a run's protocol file and writes the statements it records as a psql script, rewritten
// for PostgreSQL exactly as the connection layer rewrites them, in the order of the protocol.
//
//   vk_protocol_sql [--alle] PROTOCOL.log > run.sql
//   vk_protocol_sql --tsql PROTOCOL.log > run.sql   the statements unchanged (T-SQL), one a line, for
//                                                  unixODBC's isql (its line ends made blanks)
//
// A SELECT is sent to "\g /dev/null", so psql fetches every row as the program does but prints
// none; any other statement ends with ";", so psql prints its command tag ("UPDATE 12") and the
// row counts can be compared with the protocol's. Exit code 1 when the file cannot be read or
// holds no statement.
//
// Only the changeover's own statements are written: those of the run lock, the run journal and
// the counts before the question, what stays behind and the check after the run (procedure texts
// Umstellungssperre, Umstellungsjournal, Zählung, Auswirkung, Nachprüfung) are what the program
// adds around them, and psql is the comparison without them; so is the lock-wait probe, which a
// timer sends while a statement runs (procedure text … Sperrprüfung).
// With --alle they are written too (the fault runs compare every statement the server completed
// with the protocol).
#include "db/SqlDialect.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

// Undoes the protocol's escaping of backslash, TAB, CR and LF.
QString unescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        const QChar n = text.at(++i);
        if (n == QLatin1Char('t'))
            out.append(QLatin1Char('\t'));
        else if (n == QLatin1Char('r'))
            out.append(QLatin1Char('\r'));
        else if (n == QLatin1Char('n'))
            out.append(QLatin1Char('\n'));
        else
            out.append(n);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QTextStream err(stderr);
    const bool all = argc == 3 && QByteArray(argv[1]) == "--alle";
    const bool tsql = argc == 3 && QByteArray(argv[1]) == "--tsql";
    if (argc != 2 && !all && !tsql) {
        err << "Aufruf: vk_protocol_sql [--alle|--tsql] PROTOKOLL.log" << Qt::endl;
        return 1;
    }
    QFile file(QString::fromLocal8Bit(argv[argc - 1]));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        err << "Protokoll nicht lesbar: " << file.fileName() << Qt::endl;
        return 1;
    }
    static const QRegularExpression statement(QStringLiteral("^\\s*(SELECT|UPDATE|INSERT|DELETE)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    QTextStream out(stdout);
    int count = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 4 || fields.at(1) != QLatin1String("1"))
            continue;
        if (!all
            && (fields.at(2) == QLatin1String("Umstellungssperre")
                || fields.at(2) == QLatin1String("Umstellungsjournal") || fields.at(2) == QStringLiteral("Zählung")
                || fields.at(2) == QLatin1String("Auswirkung") || fields.at(2) == QStringLiteral("Nachprüfung")
                || fields.at(2).endsWith(QStringLiteral("Sperrprüfung"))))
            continue;
        const QString text = unescape(fields.at(3));
        const auto m = statement.match(text);
        if (!m.hasMatch())
            continue;
        if (tsql) {
            out << QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed()
                << "\n";
            ++count;
            continue;
        }
        const QString pg = SqlDialect::toPostgres(text).trimmed();
        if (m.captured(1).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0)
            out << pg << "\n\\g /dev/null\n";
        else
            out << pg << ";\n";
        ++count;
    }
    if (count == 0) {
        err << "Keine Anweisung im Protokoll: " << file.fileName() << Qt::endl;
        return 1;
    }
    return 0;
}
