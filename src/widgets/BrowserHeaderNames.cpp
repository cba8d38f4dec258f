#include "widgets/BrowserHeaderNames.h"

#include <QHash>
#include <QRegularExpression>

namespace BrowserHeaderNames {

QString caption(const QString &columnName)
{
    // The raw column names that the previews and the office list show.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("id"), QStringLiteral("Id")},
        {QStringLiteral("nr"), QStringLiteral("Nr.")},
        {QStringLiteral("kurzname"), QStringLiteral("Kurzname")},
        {QStringLiteral("name"), QStringLiteral("Name")},
        {QStringLiteral("strasse"), QStringLiteral("Straße")},
        {QStringLiteral("plz"), QStringLiteral("PLZ")},
        {QStringLiteral("ort"), QStringLiteral("Ort")},
        {QStringLiteral("telefon"), QStringLiteral("Telefon")},
        {QStringLiteral("email"), QStringLiteral("E-Mail")},
        {QStringLiteral("bis"), QStringLiteral("Bis")},
        {QStringLiteral("mannr"), QStringLiteral("Mandanten-Nr.")},
        {QStringLiteral("mandant"), QStringLiteral("Mandant")},
        {QStringLiteral("jahr"), QStringLiteral("Jahr")},
        {QStringLiteral("mantyp"), QStringLiteral("Mandantentyp")},
        {QStringLiteral("geburtsdatum"), QStringLiteral("Geburtsdatum")},
        {QStringLiteral("manaufnahme"), QStringLiteral("Mandant seit")},
        {QStringLiteral("mankuendigung"), QStringLiteral("Mandant bis")},
        {QStringLiteral("unternehmenbezeichnung"), QStringLiteral("Unternehmen")},
        {QStringLiteral("debitorennummer"), QStringLiteral("Debitorennummer")},
        {QStringLiteral("mit_id"), QStringLiteral("Mitarbeiter-Id")},
        {QStringLiteral("zustpartner_id"), QStringLiteral("Zust. Partner-Id")},
        {QStringLiteral("zustkanzlei_id"), QStringLiteral("Zust. Kanzlei-Id")},
        {QStringLiteral("papierkorb"), QStringLiteral("Papierkorb")},
        {QStringLiteral("aufart_nr"), QStringLiteral("Auftragsart-Nr.")},
        {QStringLiteral("plauftragid"), QStringLiteral("Auftrags-Id")},
        {QStringLiteral("nummer"), QStringLiteral("Nummer")},
        {QStringLiteral("bezeichnung"), QStringLiteral("Bezeichnung")},
        {QStringLiteral("sammelkonto"), QStringLiteral("Sammelkonto")},
        {QStringLiteral("kreditlimit"), QStringLiteral("Kreditlimit")},
    };
    return captions.value(columnName.toLower());
}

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
        const QString key = c.toLower();
        if (alias.contains(key))
            headers.append(alias.value(key));
        else if (const QString text = caption(c); !text.isEmpty())
            headers.append(text);
        else if (c != key)
            headers.append(c); // the engine kept the case: it is already the spelling
        else
            headers.append(word.value(key, c));
    }
    return headers;
}

} // namespace BrowserHeaderNames
