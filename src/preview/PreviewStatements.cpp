#include "preview/PreviewStatements.h"

#include "errors/VbError.h"
#include "suite/ClientCondition.h"
#include "suite/SelectionRules.h"

#include <QStringView>
#include <optional>

namespace {

// ---------------------------------------------------------------------------------------------
// The fragments, one numbered table per statement (index = fragment number). Every blank counts:
// the text they join is what the protocol records.
// ---------------------------------------------------------------------------------------------

// clang-format off
constexpr QStringView kKanzleien = u"SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien";

// Clients whose responsible office is the source office (category 0).
constexpr QStringView kMandanten[] = {
    {}, // fragments are numbered from 1
    /*  1 */ u"SELECT  ps.Ps_Id AS Id,ps.ManNr,ps.Mandant,ps.Jahr,ps.ManTyp, ",
    /*  2 */ u"ISNULL(mit.Ps_Nr , 0) AS ZustMitarbeiterNr, CONVERT(varchar(50), ISNULL(mit.Ps_Kurzname, '')) AS ZustMitarbeiter,ISNULL(kan.Ps_Nr , 0) AS ZustKanzleiNr,CONVERT(varchar(50), ISNULL(kan.Ps_Kurzname, '')) AS ZustKanzlei, ",
    /*  3 */ u"ps.Geburtsdatum , ps.ManAufnahme, ps.ManKuendigung, ps.UnternehmenBezeichnung, ps.DebitorenNummer, ps.Mit_Id, ps.ZustPartner_Id, ps.ZustKanzlei_Id, ps.Papierkorb  ",
    /*  4 */ u"FROM dbo.vzPersonalie ps LEFT OUTER JOIN dbo.Person_V4    mit ON mit.Ps_Id = ps.Mit_Id LEFT OUTER JOIN dbo.Person_V4    kan ON kan.Ps_Id = ps.flZustKanzlei ",
    /*  5 */ u"Where ps.Kanzlei = 0 And ps.Partner = 0 AND ps.ZustKanzlei_Id = ",
    /*  6 */ u" AND ps.Ps_Id in (",
    /*  7 */ u")",
    /*  8 */ u" AND (ps.Papierkorb = 0 Or ps.Papierkorb = 1)",
    /*  9 */ u" AND ps.Papierkorb = 0",
    /* 10 */ u" AND ps.ManKuendigung = ''",
    /* 11 */ u" order by ps.ManNr",
};

// Responsibilities of the source office per client and order type (category 1).
constexpr QStringView kAufArtZust[] = {
    {}, // fragments are numbered from 1
    /*  1 */ u"SELECT man.ps_id as Id, man.Ps_Nr AS ManNr, man.Ps_KurzName AS Mandant, kanz.Ps_Nr AS KanzleiNr, kanz.Ps_KurzName AS Kanzlei, aa.AufArt_Nr, aa.AufArt_Name as Auftragsart FROM  dbo.tManAufartKanzMit tz ",
    /*  2 */ u"INNER JOIN dbo.Person_v4 man ON man.Ps_Id = tz.flMan INNER JOIN dbo.Person_v4 kanz ON kanz.Ps_Id = tz.flkanz INNER JOIN dbo.AuftragsArt_v4 aa ON aa.AufArt_Id = tz.flAufArt ",
    /*  3 */ u"Where tz.flkanz = ",
    /*  4 */ u" AND man.ps_id in (",
    /*  5 */ u")",
    /*  6 */ u" AND man.Ps_Bis is null ",
    /*  7 */ u" AND man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1)",
    /*  8 */ u" AND man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0)",
    /*  9 */ u" order by man.Ps_Nr",
};

// Advance flat fees: standing orders with a part of settlement kind 7 (category 2).
constexpr QStringView kVorschusspauschale[] = {
    {}, // fragments are numbered from 1
    /*  1 */ u"SELECT da.idDA AS Id, Man.Ps_Nr AS ManNr, Man.Ps_KurzName AS ManName, aart.AufArt_Nr AS AufArtNr,aart.AufArt_Name AS AufArtName, ang.Ang_Nr AS AngNr, ang.Ang_Name AS AngName,",
    /*  2 */ u"da.diLfdNr AS ObjektNr, da.ddtStart AS Start, da.ddtStop AS Stop,da.diPerArt AS PerArt,dat.dwGebuehr AS Gebuehr, dat.dwPauschalauslage AS PauschAuslage,",
    /*  3 */ u"Kanz.Ps_Nr AS KanzNr, Kanz.Ps_KurzName AS KanzName, Mit.Ps_Nr AS MitNr,Mit.Ps_KurzName AS MitName,da.ddtLetzteAenderungAm AS LetzteAenderungAm, Geaendert.Ps_Nr AS LetzteAenderungVonNr, Geaendert.Ps_KurzName AS LetzteAenderungVonName ",
    /*  4 */ u"FROM dbo.AuftragsArt_v4 AS aart INNER JOIN dbo.Angelegenheit_v4 AS ang ON aart.AufArt_Id = ang.AufArt_Id RIGHT OUTER JOIN dbo.tDauerAuftrag AS da INNER JOIN dbo.tDauerAuftragTeil dat ON da.idDA = dat.flDA ",
    /*  5 */ u"INNER JOIN dbo.Person_v4 Kanz ON da.flKanz = Kanz.Ps_Id INNER JOIN dbo.Person_v4 Man ON da.flMan = Man.Ps_Id ON ang.Ang_Id = da.flAng LEFT OUTER JOIN dbo.Person_v4 Mit ON da.flMitId = Mit.Ps_Id LEFT OUTER JOIN dbo.Person_v4 Geaendert ON da.flIdLetzteAenderungVon = Geaendert.Ps_Id ",
    /*  6 */ u"WHERE (dat.diAbrechArt = 7) AND da.flKanz = ",
    /*  7 */ u" AND da.flMan in (",
    /*  8 */ u")",
    /*  9 */ u" AND Man.Ps_Bis is null ",
    /* 10 */ u" AND Man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1)",
    /* 11 */ u" AND Man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0)",
    /* 12 */ u" AND da.ddtStop IS NULL ",
    /* 13 */ u" ORDER BY Man.Ps_Nr, aart.AufArt_Nr, ang.Ang_Nr, da.diLfdNr",
};

// Invoiced advances not yet offset (category 3).
constexpr QStringView kFaktNichtVerrechneteVorschuesse[] = {
    {}, // fragments are numbered from 1
    /*  1 */ u"SELECT plAuftragID, plKanzleiNr AS KanzNr, psKanzlei AS Kanzlei, plMitarbeiterNr AS MitNr,psMitarbeiter AS Mitarbeiter,plMandantNr AS ManNr,psMandant AS Mandant,plAuftragArtNr AS AufNr,psAuftragArt AS Auftrag,plAngelegenheitNr AS AngNr,psAngelegenheit AS Angelegenheit,plMonat AS AufMonat,plJahr AS AufJahr,plObjektNr AS ObjektNr,pcIstGebuehr AS IstGebuehr ",
    /*  2 */ u"FROM  V_QVR_KOrg_OIAuftragAnzeige WHERE plRechnungID IS NOT NULL AND plBerechnungsArt %10 = 7 AND plZustand = 50 AND plKanzleiID = ",
    /*  3 */ u" AND plJahr >= ",
    /*  4 */ u" AND plMandantID in (",
    // Mended: the recycle-bin test stands in parentheses. This fragment leaves its sub-select open
    // for the end-date test that may follow; without them "… = 0 or … = 1 AND Ps_Bis is null"
    // reads as "= 0 OR (= 1 AND Ps_Bis is null)" and clients with an end date slip in although
    // the end-date box is clear. The changeover statements group it the same way.
    /*  5 */ u" AND plMandantID IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE (akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) ",
    /*  6 */ u" AND plMandantID IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 ",
    /*  7 */ u" AND Person_v4.Ps_Bis is null",
    /*  8 */ u")",
    /*  9 */ u" ORDER by mannr, aufnr, angnr,aufjahr",
};

// Standing orders with a part of a settlement kind other than 7 and 9 (category 4).
constexpr QStringView kSerienAuftrage[] = {
    {}, // fragments are numbered from 1
    /*  1 */ u"SELECT tDauerAuftrag.idDA AS Id, Man.Ps_Nr AS ManNr, Man.Ps_KurzName AS ManName, AuftragsArt_v4.AufArt_Nr AS AufArtNr,AuftragsArt_v4.AufArt_Name AS AufArtName, Angelegenheit_v4.Ang_Nr AS AngNr, Angelegenheit_v4.Ang_Name AS AngName,",
    /*  2 */ u"tDauerAuftrag.diLfdNr AS ObjektNr, tDauerAuftrag.ddtStart AS Start, tDauerAuftrag.ddtStop AS Stop, tDauerAuftrag.diPerArt AS PerArt,tDauerAuftragTeil.dwGebuehr AS Gebuehr, tDauerAuftragTeil.dwPauschalauslage AS PauschAuslage,",
    /*  3 */ u"Kanz.Ps_Nr AS KanzNr, Kanz.Ps_KurzName AS KanzName, Mit.Ps_Nr AS MitNr, Mit.Ps_KurzName AS MitName, tDauerAuftrag.ddtLetzteAenderungAm AS LetzteAenderungAm, Geaendert.Ps_Nr AS LetzteAenderungVonNr, Geaendert.Ps_KurzName AS LetzteAenderungVonName ",
    /*  4 */ u"FROM tDauerAuftragPlanWerte INNER JOIN tDauerAuftrag INNER JOIN tDauerAuftragTeil ON tDauerAuftrag.idDA = tDauerAuftragTeil.flDA INNER JOIN Person_v4 Kanz ON tDauerAuftrag.flKanz = Kanz.Ps_Id INNER JOIN ",
    /*  5 */ u"Person_v4 Man ON tDauerAuftrag.flMan = Man.Ps_Id ON tDauerAuftragPlanWerte.flDAT = tDauerAuftragTeil.idDAT LEFT OUTER JOIN Person_v4 Mit ON tDauerAuftrag.flMitId = Mit.Ps_Id LEFT OUTER JOIN ",
    /*  6 */ u"Person_v4 Geaendert ON tDauerAuftrag.flIdLetzteAenderungVon = Geaendert.Ps_Id  LEFT OUTER JOIN AuftragsArt_v4 INNER JOIN Angelegenheit_v4 ON AuftragsArt_v4.AufArt_Id = Angelegenheit_v4.AufArt_Id ON tDauerAuftrag.flAng = Angelegenheit_v4.Ang_Id ",
    /*  7 */ u"Where (tDauerAuftragTeil.diAbrechArt <> 7) And (tDauerAuftragTeil.diAbrechArt <> 9) AND tDauerAuftrag.flKanz = ",
    /*  8 */ u" AND tDauerAuftrag.ddtStop IS NULL ",
    /*  9 */ u" AND tDauerAuftrag.flMan in (",
    /* 10 */ u")",
    /* 11 */ u" AND Man.Ps_Bis is null ",
    /* 12 */ u" AND Man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1)",
    /* 13 */ u" AND Man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0)",
    /* 14 */ u" ORDER BY Man.Ps_Nr, AuftragsArt_v4.AufArt_Nr, Angelegenheit_v4.Ang_Nr, tDauerAuftrag.diLfdNr",
};

// Orders without an invoice whose settlement kind is not 9 (category 5).
constexpr QStringView kAuftrage[] = {
    {}, // fragments are numbered from 1
    /*  1 */ u"SELECT tAuftrag.idAuftrag AS AufId, vKanzlei.Ps_Nr AS KanzNr, vKanzlei.Ps_KurzName AS Kanzlei, vMitarbeiter.Ps_Nr AS MitNr, vMitarbeiter.Ps_KurzName AS Mitarbeiter, vMandant.Ps_Nr AS ManNr,vMandant.Ps_KurzName AS Mandant, tAuftrag.dlAuftragArtNr AS AufNr, tAuftrag.dcAuftragArt AS Auftrag, tAuftrag.dlAngelegenheitNr AS AngNr, tAuftrag.dcAngelegenheit AS Angelegenheit, tAuftrag.diMonat AS AufMonat, ",
    /*  2 */ u" tAuftrag.dlJahr AS AufJahr, tAuftrag.dlObjektNr AS ObjektNr, V_QVR_KOrg_OIAuftrag_Umsatz.pcStundenAnzahl AS IstStunden, tAuftrag.dwGebuehr AS IstGebuehr, V_QVR_KOrg_OIAuftrag_Umsatz.pcIstKosten AS IstKosten, V_QVR_KOrg_OIAuftrag_Umsatz.pcSollUmsatz AS SollUmsatz, CASE WHEN tAuftrag.flRechnung IS NOT NULL OR ",
    /*  3 */ u" tAuftrag.diZustand = 50 THEN 'fakturiert' WHEN tAuftrag.diZustand = 60 THEN 'nie fakturiert' ELSE (CASE WHEN tAuftrag.diZustand = 40 THEN 'freigegeben' ELSE (CASE WHEN tAuftrag.dwGebuehr >= 0.005 THEN 'berechnet' ELSE 'nicht berechnet' END) END) END AS psAbrechnungszustand, tAuftrag.ddAenderungAm AS LetzteAenderungAm, vMitAenderung.Ps_KurzName AS LetzteAenderungVon, tAuftrag.idAuftrag AS AuftragId, tAuftrag.diLfdNr AS plLfdNr,tAuftrag.dcAngelegenheitErweitert AS psAngelegenheitErweitert, tAuftrag.diZustand AS Zustand, tAuftrag.diAbrechArt AS AbrechnungsArt, tAuftrag.diBerechArt AS BerechnungsArt ",
    /*  4 */ u" FROM Person_v4 AS vMitarbeiter RIGHT OUTER JOIN tAuftrag INNER JOIN Person_v4 AS vMandant ON tAuftrag.flMandant = vMandant.Ps_Id ON vMitarbeiter.Ps_Id = tAuftrag.flMitarbeiter LEFT OUTER JOIN Person_v4 AS vKanzlei ON tAuftrag.flKanzlei = vKanzlei.Ps_Id LEFT OUTER JOIN Person_v4 AS vMitAenderung ON tAuftrag.flMitarbLetzteAenderung = vMitAenderung.Ps_Id LEFT OUTER JOIN V_QVR_KOrg_OIAuftrag_Umsatz ON tAuftrag.idAuftrag = V_QVR_KOrg_OIAuftrag_Umsatz.flAuftrag ",
    /*  5 */ u" WHERE (tAuftrag.diAbrechArt <> 9) AND tAuftrag.flRechnung IS NULL AND tAuftrag.flKanzlei = ",
    /*  6 */ u" AND tAuftrag.diBerechArt > 0 ",
    /*  7 */ u" AND tAuftrag.diZustand <> 60 ",
    /*  8 */ u" AND tAuftrag.dlJahr >= ",
    /*  9 */ u" AND tAuftrag.flMandant in (",
    /* 10 */ u")",
    // Mended: the recycle-bin test stands in parentheses. This fragment leaves its sub-select open
    // for the end-date test that may follow; without them "… = 0 or … = 1 AND Ps_Bis is null"
    // reads as "= 0 OR (= 1 AND Ps_Bis is null)" and clients with an end date slip in although
    // the end-date box is clear. The changeover statements group it the same way.
    /* 11 */ u" AND tAuftrag.flMandant IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE (akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) ",
    /* 12 */ u" AND tAuftrag.flMandant IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 ",
    /* 13 */ u" AND Person_v4.Ps_Bis is null",
    /* 14 */ u" order by ManNr, AufNr, AngNr,AufJahr,AufMonat,ObjektNr",
};

// Customers kept under the source office (category 6).
constexpr QStringView kKunden[] = {
    {}, // fragments are numbered from 1
    /*  1 */ u"SELECT Id,Nummer,Bezeichnung,Kurzname,[z.Hd. von],[Letzte Änderung],Sammelkonto,[USt-IdNr],Kreditlimit,[Straße (HA)],[PLZ (HA)],[Ort (HA)],Telefon,EMail,[Mandats-Referenz],[Mandats-Ausstellungsdatum] FROM  V_TLX_Kundenliste ",
    /*  2 */ u" WHERE IdMandant = ",
};
// clang-format on

// ---------------------------------------------------------------------------------------------

// Joins fragments with nothing between them.
class Sql {
public:
    Sql &operator<<(QStringView fragment)
    {
        m_text += fragment;
        return *this;
    }
    Sql &operator<<(const QString &text)
    {
        m_text += text;
        return *this;
    }
    Sql &operator<<(qint64 number)
    {
        m_text += QString::number(number);
        return *this;
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

const QString kSource = QStringLiteral("PreviewStatements");

using Order = ClientConditionFragments::Order;

// The client condition of a statement from its fragments (suite/ClientCondition.h).
QString clients(const SelectionInput &in, ClientConditionFragments f) { return clientCondition(f, in, kSource); }

std::optional<qint64> yearFrom(const QVariant &jahr) { return SelectionRules::yearFrom(jahr, kSource); }

// An option box restricts only while it is clear; checked (1) and greyed (2) both include.
bool unticked(int checkBoxValue) { return checkBoxValue == 0; }

} // namespace

namespace PreviewStatements {

QString mShowKanzleien() { return kKanzleien.toString(); }

QString mShowMandanten(const SelectionInput &in)
{
    const auto &F = kMandanten;
    Sql s;
    s << F[1] << F[2] << F[3] << F[4] << F[5] << in.mlKanzleiVon;
    // The register's own recycle-bin flag first, then the end date.
    s << clients(in, {F[6], F[7], F[10], F[8], F[9], Order::BinFirst});
    s << F[11];
    return s.text();
}

QString mShowAufArtZust(const SelectionInput &in)
{
    const auto &F = kAufArtZust;
    Sql s;
    s << F[1] << F[2] << F[3] << in.mlKanzleiVon;
    // End date first, then the recycle bin (the reverse of the client preview).
    s << clients(in, {F[4], F[5], F[6], F[7], F[8], Order::EndDateFirst});
    s << F[9];
    return s.text();
}

QString mShowVorschusspauschale(const SelectionInput &in)
{
    const auto &F = kVorschusspauschale;
    Sql s;
    s << F[1] << F[2] << F[3] << F[4] << F[5] << F[6] << in.mlKanzleiVon;
    s << clients(in, {F[7], F[8], F[9], F[10], F[11], Order::EndDateFirst});
    // Here the option comes after the client filter.
    if (unticked(in.chkInklbeendVP))
        s << F[12];
    s << F[13];
    return s.text();
}

QString mShowFaktNichtVerrechneteVorschuesse(const SelectionInput &in)
{
    const auto &F = kFaktNichtVerrechneteVorschuesse;
    Sql s;
    s << F[1] << F[2] << in.mlKanzleiVon;
    if (const auto year = yearFrom(in.jahr))
        s << F[3] << *year;
    // The recycle-bin fragment leaves its sub-select open; F[8] closes it.
    s << clients(in, {F[4], F[8], F[7], F[5], F[6], Order::BinFirst, F[8]});
    s << F[9];
    return s.text();
}

QString mShowSerienAuftrage(const SelectionInput &in)
{
    const auto &F = kSerienAuftrage;
    Sql s;
    s << F[1] << F[2] << F[3] << F[4] << F[5] << F[6] << F[7] << in.mlKanzleiVon;
    // Here the option comes before the client filter.
    if (unticked(in.chkInklBeendSA))
        s << F[8];
    s << clients(in, {F[9], F[10], F[11], F[12], F[13], Order::EndDateFirst});
    s << F[14];
    return s.text();
}

QString mShowAuftrage(const SelectionInput &in)
{
    const auto &F = kAuftrage;
    Sql s;
    s << F[1] << F[2] << F[3] << F[4] << F[5] << in.mlKanzleiVon;
    if (unticked(in.chkInklOhneBerechnung))
        s << F[6];
    if (unticked(in.chkInklNieFakturiert))
        s << F[7];
    if (const auto year = yearFrom(in.jahr))
        s << F[8] << *year;
    // The recycle-bin fragment leaves its sub-select open; F[10] closes it.
    s << clients(in, {F[9], F[10], F[13], F[11], F[12], Order::BinFirst, F[10]});
    s << F[14];
    return s.text();
}

QString mShowKunden(const SelectionInput &in)
{
    // Neither the client selection, nor the flags, nor the options apply; no ordering.
    const auto &F = kKunden;
    Sql s;
    s << F[1] << F[2] << in.mlKanzleiVon;
    return s.text();
}

namespace {
struct CategoryEntry {
    QString (*build)(const SelectionInput &);
    const char16_t *procName;
    const char16_t *layoutKey;
};

const CategoryEntry kCategories[CategoryCount] = {
    {&mShowMandanten, u"mShowMandanten", LayoutKeyMandant},
    {&mShowAufArtZust, u"mShowAufArtZust", LayoutKeyAufArtZust},
    {&mShowVorschusspauschale, u"mShowVorschusspauschale", LayoutKeySerienAuftrag},
    {&mShowFaktNichtVerrechneteVorschuesse, u"mShowFaktNichtVerrechneteVorschuesse", LayoutKeyFaktNichtVerVorschuesse},
    {&mShowSerienAuftrage, u"mShowSerienAuftrage", LayoutKeySerienAuftrag},
    {&mShowAuftrage, u"mShowAuftrage", LayoutKeyAuftrag},
    {&mShowKunden, u"mShowKunden", LayoutKeyKunde},
};

const CategoryEntry &entry(qint32 category)
{
    if (category < 0 || category >= CategoryCount)
        throw VbError(ErrNo::SubscriptOutOfRange,
                      QStringLiteral("Unbekannte Kategorie ") + QString::number(category)
                          + QStringLiteral(" (erlaubt sind 0 bis 6)."),
                      QStringLiteral("PreviewStatements"));
    return kCategories[category];
}
} // namespace

QString build(qint32 category, const SelectionInput &in) { return entry(category).build(in); }
QString procName(qint32 category) { return QString::fromUtf16(entry(category).procName); }
QString layoutKey(qint32 category) { return QString::fromUtf16(entry(category).layoutKey); }

} // namespace PreviewStatements
