#include "grid/BrowserHeaderNames.h"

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

QString aliasCaption(const QString &alias)
{
    // The previews' own short names (aliases of the statements), as a clerk reads them.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("aufid"), QStringLiteral("Auftrags-Id")},
        {QStringLiteral("auftragid"), QStringLiteral("Auftrags-Id (Auftrag)")},
        {QStringLiteral("aufnr"), QStringLiteral("Auftragsart-Nr.")},
        {QStringLiteral("aufartnr"), QStringLiteral("Auftragsart-Nr.")},
        {QStringLiteral("aufartname"), QStringLiteral("Auftragsart")},
        {QStringLiteral("aufjahr"), QStringLiteral("Auftragsjahr")},
        {QStringLiteral("aufmonat"), QStringLiteral("Auftragsmonat")},
        {QStringLiteral("angnr"), QStringLiteral("Angelegenheit-Nr.")},
        {QStringLiteral("angname"), QStringLiteral("Angelegenheit")},
        {QStringLiteral("mannr"), QStringLiteral("Mandanten-Nr.")},
        {QStringLiteral("manname"), QStringLiteral("Mandant")},
        {QStringLiteral("kanznr"), QStringLiteral("Kanzlei-Nr.")},
        {QStringLiteral("kanzleinr"), QStringLiteral("Kanzlei-Nr.")},
        {QStringLiteral("kanzname"), QStringLiteral("Kanzlei")},
        {QStringLiteral("mitnr"), QStringLiteral("Mitarbeiter-Nr.")},
        {QStringLiteral("mitname"), QStringLiteral("Mitarbeiter")},
        {QStringLiteral("zustkanzlei"), QStringLiteral("Zust. Kanzlei")},
        {QStringLiteral("zustkanzleinr"), QStringLiteral("Zust. Kanzlei-Nr.")},
        {QStringLiteral("zustmitarbeiter"), QStringLiteral("Zust. Mitarbeiter")},
        {QStringLiteral("zustmitarbeiternr"), QStringLiteral("Zust. Mitarbeiter-Nr.")},
        {QStringLiteral("objektnr"), QStringLiteral("Objekt-Nr.")},
        {QStringLiteral("istgebuehr"), QStringLiteral("Ist-Gebühr")},
        {QStringLiteral("iststunden"), QStringLiteral("Ist-Stunden")},
        {QStringLiteral("istkosten"), QStringLiteral("Ist-Kosten")},
        {QStringLiteral("sollumsatz"), QStringLiteral("Soll-Umsatz")},
        {QStringLiteral("gebuehr"), QStringLiteral("Gebühr")},
        {QStringLiteral("pauschauslage"), QStringLiteral("Auslagenpauschale")},
        {QStringLiteral("psabrechnungszustand"), QStringLiteral("Abrechnungszustand")},
        {QStringLiteral("psangelegenheiterweitert"), QStringLiteral("Angelegenheit (Erweiterung)")},
        {QStringLiteral("pllfdnr"), QStringLiteral("Lfd. Nr.")},
        {QStringLiteral("abrechnungsart"), QStringLiteral("Abrechnungsart")},
        {QStringLiteral("berechnungsart"), QStringLiteral("Berechnungsart")},
        {QStringLiteral("letzteaenderungam"), QStringLiteral("Letzte Änderung am")},
        {QStringLiteral("letzteaenderungvon"), QStringLiteral("Letzte Änderung von")},
        {QStringLiteral("letzteaenderungvonnr"), QStringLiteral("Letzte Änderung von (Nr.)")},
        {QStringLiteral("letzteaenderungvonname"), QStringLiteral("Letzte Änderung von")},
        {QStringLiteral("perart"), QStringLiteral("Periodenart")},
        {QStringLiteral("start"), QStringLiteral("Beginn")},
        {QStringLiteral("stop"), QStringLiteral("Ende")},
    };
    return captions.value(alias.toLower());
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
        if (alias.contains(key)) {
            const QString text = aliasCaption(c);
            headers.append(text.isEmpty() ? alias.value(key) : text);
        } else if (const QString text = caption(c); !text.isEmpty())
            headers.append(text);
        else if (c != key)
            headers.append(c); // the engine kept the case: it is already the spelling
        else
            headers.append(word.value(key, c));
    }
    return headers;
}

} // namespace BrowserHeaderNames
