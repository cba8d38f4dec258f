#include "widgets/BrowserHeaderNames.h"

#include <QHash>
#include <QRegularExpression>

namespace BrowserHeaderNames {

QStringList fromStatement(const QString &sql, const QStringList &columnNames)
{
    // Blank out string literals ('...' with '' inside) so that their words are not taken.
    QString text = sql;
    static const QRegularExpression literal(QStringLiteral("'(?:[^']|'')*'"));
    text.replace(literal, QStringLiteral(" "));

    QHash<QString, QString> alias; // lower case -> spelling after AS
    QHash<QString, QString> word;  // lower case -> first spelling anywhere
    static const QRegularExpression asName(
        QStringLiteral(R"re(\bAS\s+(?:\[([^\]]+)\]|"([^"]+)"|([A-Za-z_\x{00C0}-\x{024F}][\w\x{00C0}-\x{024F}]*)))re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = asName.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString name = m.captured(1);
        if (name.isEmpty())
            name = m.captured(2);
        if (name.isEmpty())
            name = m.captured(3);
        alias.insert(name.toLower(), name);
    }
    static const QRegularExpression ident(QStringLiteral(R"([A-Za-z_\x{00C0}-\x{024F}][\w\x{00C0}-\x{024F}]*)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = ident.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured(0);
        if (!word.contains(w.toLower()))
            word.insert(w.toLower(), w);
    }

    QStringList headers;
    headers.reserve(columnNames.size());
    for (const QString &c : columnNames) {
        if (c != c.toLower()) {
            headers.append(c); // the engine kept the case: it is already the spelling
            continue;
        }
        const QString key = c.toLower();
        headers.append(alias.value(key, word.value(key, c)));
    }
    return headers;
}

} // namespace BrowserHeaderNames
