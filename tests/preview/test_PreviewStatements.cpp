// The exact texts of the preview statements, branch by branch. The expected texts are written
// out here from the fragment tables; every blank counts, because the text is what the protocol
// records.
#include "errors/VbError.h"
#include "preview/PreviewStatements.h"
#include "suite/SelectionRules.h"

#include <gtest/gtest.h>

namespace {

namespace PS = PreviewStatements;

// Everything before the office id.
// clang-format off
const QString kMandantenHead =
    QStringLiteral("SELECT  ps.Ps_Id AS Id,ps.ManNr,ps.Mandant,ps.Jahr,ps.ManTyp, ") +
    QStringLiteral("ISNULL(mit.Ps_Nr , 0) AS ZustMitarbeiterNr, CONVERT(varchar(50), ISNULL(mit.Ps_Kurzname, '')) AS ZustMitarbeiter,ISNULL(kan.Ps_Nr , 0) AS ZustKanzleiNr,CONVERT(varchar(50), ISNULL(kan.Ps_Kurzname, '')) AS ZustKanzlei, ") +
    QStringLiteral("ps.Geburtsdatum , ps.ManAufnahme, ps.ManKuendigung, ps.UnternehmenBezeichnung, ps.DebitorenNummer, ps.Mit_Id, ps.ZustPartner_Id, ps.ZustKanzlei_Id, ps.Papierkorb  ") +
    QStringLiteral("FROM dbo.vzPersonalie ps LEFT OUTER JOIN dbo.Person_V4    mit ON mit.Ps_Id = ps.Mit_Id LEFT OUTER JOIN dbo.Person_V4    kan ON kan.Ps_Id = ps.flZustKanzlei ") +
    QStringLiteral("Where ps.Kanzlei = 0 And ps.Partner = 0 AND ps.ZustKanzlei_Id = ");
// The head stops right behind the equals sign, so the tail of a case has to begin with the office
// id. The inner joins give one row per row of tManAufartKanzMit whose client, office and order
// type are all found, so a client with two order types appears twice. The tails address the client
// through the alias man; renaming it here means renaming it in the tails of category 1.
const QString kAufArtZustHead =
    QStringLiteral("SELECT man.ps_id as Id, man.Ps_Nr AS ManNr, man.Ps_KurzName AS Mandant, kanz.Ps_Nr AS KanzleiNr, kanz.Ps_KurzName AS Kanzlei, aa.AufArt_Nr, aa.AufArt_Name as Auftragsart FROM  dbo.tManAufartKanzMit tz ") +
    QStringLiteral("INNER JOIN dbo.Person_v4 man ON man.Ps_Id = tz.flMan INNER JOIN dbo.Person_v4 kanz ON kanz.Ps_Id = tz.flkanz INNER JOIN dbo.AuftragsArt_v4 aa ON aa.AufArt_Id = tz.flAufArt ") +
    QStringLiteral("Where tz.flkanz = ");
// The ON for ang stands behind the joins of da, dat, Kanz and Man, and that position closes the
// RIGHT OUTER JOIN around all of them: a standing order without a matching matter keeps its row,
// with empty order type and matter. Moving that ON changes which tables the outer join keeps. A
// standing order with two parts of kind 7 gives two rows with the same Id. The tails rely on the
// aliases Man, da, aart and ang.
const QString kVorschussHead =
    QStringLiteral("SELECT da.idDA AS Id, Man.Ps_Nr AS ManNr, Man.Ps_KurzName AS ManName, aart.AufArt_Nr AS AufArtNr,aart.AufArt_Name AS AufArtName, ang.Ang_Nr AS AngNr, ang.Ang_Name AS AngName,") +
    QStringLiteral("da.diLfdNr AS ObjektNr, da.ddtStart AS Start, da.ddtStop AS Stop,da.diPerArt AS PerArt,dat.dwGebuehr AS Gebuehr, dat.dwPauschalauslage AS PauschAuslage,") +
    QStringLiteral("Kanz.Ps_Nr AS KanzNr, Kanz.Ps_KurzName AS KanzName, Mit.Ps_Nr AS MitNr,Mit.Ps_KurzName AS MitName,da.ddtLetzteAenderungAm AS LetzteAenderungAm, Geaendert.Ps_Nr AS LetzteAenderungVonNr, Geaendert.Ps_KurzName AS LetzteAenderungVonName ") +
    QStringLiteral("FROM dbo.AuftragsArt_v4 AS aart INNER JOIN dbo.Angelegenheit_v4 AS ang ON aart.AufArt_Id = ang.AufArt_Id RIGHT OUTER JOIN dbo.tDauerAuftrag AS da INNER JOIN dbo.tDauerAuftragTeil dat ON da.idDA = dat.flDA ") +
    QStringLiteral("INNER JOIN dbo.Person_v4 Kanz ON da.flKanz = Kanz.Ps_Id INNER JOIN dbo.Person_v4 Man ON da.flMan = Man.Ps_Id ON ang.Ang_Id = da.flAng LEFT OUTER JOIN dbo.Person_v4 Mit ON da.flMitId = Mit.Ps_Id LEFT OUTER JOIN dbo.Person_v4 Geaendert ON da.flIdLetzteAenderungVon = Geaendert.Ps_Id ") +
    QStringLiteral("WHERE (dat.diAbrechArt = 7) AND da.flKanz = ");
// %10 is the SQL remainder and is taken before the comparison, so the kinds 7 and 17 both pass
// while 10 does not. QString::arg would read the same characters as a place marker, so this text
// may only be joined with plus, never used as a pattern. The columns carry no table alias, which
// is why the tails of category 3 write plJahr and plMandantID bare.
const QString kFaktHead =
    QStringLiteral("SELECT plAuftragID, plKanzleiNr AS KanzNr, psKanzlei AS Kanzlei, plMitarbeiterNr AS MitNr,psMitarbeiter AS Mitarbeiter,plMandantNr AS ManNr,psMandant AS Mandant,plAuftragArtNr AS AufNr,psAuftragArt AS Auftrag,plAngelegenheitNr AS AngNr,psAngelegenheit AS Angelegenheit,plMonat AS AufMonat,plJahr AS AufJahr,plObjektNr AS ObjektNr,pcIstGebuehr AS IstGebuehr ") +
    QStringLiteral("FROM  V_QVR_KOrg_OIAuftragAnzeige WHERE plRechnungID IS NOT NULL AND plBerechnungsArt %10 = 7 AND plZustand = 50 AND plKanzleiID = ");
// The tables of the standing order have no aliases here, unlike in the head of category 2, so the
// tails repeat the full names tDauerAuftrag, AuftragsArt_v4 and Angelegenheit_v4. The plan values
// are joined with INNER JOIN: a part with two plan values gives two rows, a part with none gives
// no row. Excluding kind 7 keeps a part from appearing both here and in category 2.
const QString kSerienHead =
    QStringLiteral("SELECT tDauerAuftrag.idDA AS Id, Man.Ps_Nr AS ManNr, Man.Ps_KurzName AS ManName, AuftragsArt_v4.AufArt_Nr AS AufArtNr,AuftragsArt_v4.AufArt_Name AS AufArtName, Angelegenheit_v4.Ang_Nr AS AngNr, Angelegenheit_v4.Ang_Name AS AngName,") +
    QStringLiteral("tDauerAuftrag.diLfdNr AS ObjektNr, tDauerAuftrag.ddtStart AS Start, tDauerAuftrag.ddtStop AS Stop, tDauerAuftrag.diPerArt AS PerArt,tDauerAuftragTeil.dwGebuehr AS Gebuehr, tDauerAuftragTeil.dwPauschalauslage AS PauschAuslage,") +
    QStringLiteral("Kanz.Ps_Nr AS KanzNr, Kanz.Ps_KurzName AS KanzName, Mit.Ps_Nr AS MitNr, Mit.Ps_KurzName AS MitName, tDauerAuftrag.ddtLetzteAenderungAm AS LetzteAenderungAm, Geaendert.Ps_Nr AS LetzteAenderungVonNr, Geaendert.Ps_KurzName AS LetzteAenderungVonName ") +
    QStringLiteral("FROM tDauerAuftragPlanWerte INNER JOIN tDauerAuftrag INNER JOIN tDauerAuftragTeil ON tDauerAuftrag.idDA = tDauerAuftragTeil.flDA INNER JOIN Person_v4 Kanz ON tDauerAuftrag.flKanz = Kanz.Ps_Id INNER JOIN ") +
    QStringLiteral("Person_v4 Man ON tDauerAuftrag.flMan = Man.Ps_Id ON tDauerAuftragPlanWerte.flDAT = tDauerAuftragTeil.idDAT LEFT OUTER JOIN Person_v4 Mit ON tDauerAuftrag.flMitId = Mit.Ps_Id LEFT OUTER JOIN ") +
    QStringLiteral("Person_v4 Geaendert ON tDauerAuftrag.flIdLetzteAenderungVon = Geaendert.Ps_Id  LEFT OUTER JOIN AuftragsArt_v4 INNER JOIN Angelegenheit_v4 ON AuftragsArt_v4.AufArt_Id = Angelegenheit_v4.AufArt_Id ON tDauerAuftrag.flAng = Angelegenheit_v4.Ang_Id ") +
    QStringLiteral("Where (tDauerAuftragTeil.diAbrechArt <> 7) And (tDauerAuftragTeil.diAbrechArt <> 9) AND tDauerAuftrag.flKanz = ");
// The branches of the CASE are tried in order, so state 50 wins over the fee. As the WHERE admits
// only orders without an invoice, state 50 alone leads to 'fakturiert' here. The fee decides last:
// 0.005 reads 'berechnet', 0.004 'nicht berechnet'. Several pieces end with a blank and the next
// one starts with a blank; the two blanks at these seams belong to the expected text.
const QString kAuftrageHead =
    QStringLiteral("SELECT tAuftrag.idAuftrag AS AufId, vKanzlei.Ps_Nr AS KanzNr, vKanzlei.Ps_KurzName AS Kanzlei, vMitarbeiter.Ps_Nr AS MitNr, vMitarbeiter.Ps_KurzName AS Mitarbeiter, vMandant.Ps_Nr AS ManNr,vMandant.Ps_KurzName AS Mandant, tAuftrag.dlAuftragArtNr AS AufNr, tAuftrag.dcAuftragArt AS Auftrag, tAuftrag.dlAngelegenheitNr AS AngNr, tAuftrag.dcAngelegenheit AS Angelegenheit, tAuftrag.diMonat AS AufMonat, ") +
    QStringLiteral(" tAuftrag.dlJahr AS AufJahr, tAuftrag.dlObjektNr AS ObjektNr, V_QVR_KOrg_OIAuftrag_Umsatz.pcStundenAnzahl AS IstStunden, tAuftrag.dwGebuehr AS IstGebuehr, V_QVR_KOrg_OIAuftrag_Umsatz.pcIstKosten AS IstKosten, V_QVR_KOrg_OIAuftrag_Umsatz.pcSollUmsatz AS SollUmsatz, CASE WHEN tAuftrag.flRechnung IS NOT NULL OR ") +
    QStringLiteral(" tAuftrag.diZustand = 50 THEN 'fakturiert' WHEN tAuftrag.diZustand = 60 THEN 'nie fakturiert' ELSE (CASE WHEN tAuftrag.diZustand = 40 THEN 'freigegeben' ELSE (CASE WHEN tAuftrag.dwGebuehr >= 0.005 THEN 'berechnet' ELSE 'nicht berechnet' END) END) END AS psAbrechnungszustand, tAuftrag.ddAenderungAm AS LetzteAenderungAm, vMitAenderung.Ps_KurzName AS LetzteAenderungVon, tAuftrag.idAuftrag AS AuftragId, tAuftrag.diLfdNr AS plLfdNr,tAuftrag.dcAngelegenheitErweitert AS psAngelegenheitErweitert, tAuftrag.diZustand AS Zustand, tAuftrag.diAbrechArt AS AbrechnungsArt, tAuftrag.diBerechArt AS BerechnungsArt ") +
    QStringLiteral(" FROM Person_v4 AS vMitarbeiter RIGHT OUTER JOIN tAuftrag INNER JOIN Person_v4 AS vMandant ON tAuftrag.flMandant = vMandant.Ps_Id ON vMitarbeiter.Ps_Id = tAuftrag.flMitarbeiter LEFT OUTER JOIN Person_v4 AS vKanzlei ON tAuftrag.flKanzlei = vKanzlei.Ps_Id LEFT OUTER JOIN Person_v4 AS vMitAenderung ON tAuftrag.flMitarbLetzteAenderung = vMitAenderung.Ps_Id LEFT OUTER JOIN V_QVR_KOrg_OIAuftrag_Umsatz ON tAuftrag.idAuftrag = V_QVR_KOrg_OIAuftrag_Umsatz.flAuftrag ") +
    QStringLiteral(" WHERE (tAuftrag.diAbrechArt <> 9) AND tAuftrag.flRechnung IS NULL AND tAuftrag.flKanzlei = ");
// The value compared with IdMandant is the office id, despite the column's name: the case with
// office 3 and clients 101 and 102 expects just 3 behind this head. Column names with dots, blanks
// or hyphens need the square brackets. The umlauts and the sharp s are part of the compared text,
// so the source has to stay in the encoding the compiler reads it in.
const QString kKundenHead =
    QStringLiteral("SELECT Id,Nummer,Bezeichnung,Kurzname,[z.Hd. von],[Letzte Änderung],Sammelkonto,[USt-IdNr],Kreditlimit,[Straße (HA)],[PLZ (HA)],[Ort (HA)],Telefon,EMail,[Mandats-Referenz],[Mandats-Ausstellungsdatum] FROM  V_TLX_Kundenliste ") +
    QStringLiteral(" WHERE IdMandant = ");

// The sub-select through the files, up to its WHERE.
#define AKTEN "(SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE "

// Window state for a case: office 1, no clients, both flags clear, all option boxes clear,
// year 2000 (the picker's preset).
struct In : SelectionInput {
    // Only the office is set here; everything else is the default of SelectionInput. The default
    // cases therefore also pin those defaults: Fakt_default expects plJahr >= 2000 without ever
    // calling year().
    In() { mlKanzleiVon = 1; }
    // Each setter returns the object itself, so calls can be chained on a temporary, as in
    // In().pb().mb(). The reference is valid only until the end of the full expression; the table
    // entries are fine with that because TextCase holds its In by value and copies it.
    In &kanzlei(qint32 id) { mlKanzleiVon = id; return *this; }
    // The list as text, read by the rule of the run journal's Auswahl (a text that is no id list
    // is refused there); idList sets the ids themselves.
    In &ids(const char *list) { malManIds = SelectionRules::idsFromText(QString::fromLatin1(list), "Test"); return *this; }
    // Skips the text rule of ids(), which makes it possible to put in an id such as -1 that the
    // text rule refuses. The test of the customer preview needs exactly that.
    In &idList(ClientIds list) { malManIds = std::move(list); return *this; }
    In &pb() { mbPapierkorb = true; return *this; }
    In &mb() { mbMandantBis = true; return *this; }
    // The option boxes are integers with three states: 0 clear, 1 ticked, 2 greyed. The cases
    // expect 2 to act like 1, so a statement may test for zero but not for one.
    In &vp(int v) { chkInklbeendVP = v; return *this; }
    In &sa(int v) { chkInklBeendSA = v; return *this; }
    In &ohne(int v) { chkInklOhneBerechnung = v; return *this; }
    In &nie(int v) { chkInklNieFakturiert = v; return *this; }
    // Sets the four boxes to one value. A later single setter wins, so opts(1).vp(0) leaves only
    // the ended advances clear.
    In &opts(int v) { return vp(v).sa(v).ohne(v).nie(v); }
    // Takes a QVariant instead of a number so that a case can also pass an empty value, a fraction
    // or a word.
    In &year(QVariant v) { jahr = std::move(v); return *this; }
};

// A plain aggregate without constructors, so the table can fill it with braces in the order of the
// fields.
struct TextCase {
    // Becomes part of the test's name in GoogleTest, so it has to be unique in the table, not
    // empty, and made of letters, digits and underscores only.
    const char *name;
    qint32 category;
    In in;
    // Starts with the office id, because each head ends just before it, and holds every filter and
    // the ordering. For category 6 the id is the whole tail.
    const char *tail; // the text after the head
};

// Picks the head by position, so the category must lie between 0 and 6.
const QString &headOf(qint32 category)
{
    // The order of the entries is the category number, and a swap would compare every case of two
    // categories with the wrong head. The array is filled at the first call, from inside a running
    // test, when the head constants above have long been built.
    static const QString heads[] = {kMandantenHead, kAufArtZustHead, kVorschussHead, kFaktHead,
                                    kSerienHead,    kAuftrageHead,   kKundenHead};
    return heads[category];
}

// The table is built before main starts, including the ids() calls in it. A list refused there
// would throw during static initialisation and end the whole program, so refused lists belong in a
// test body. In categories 1, 2 and 4 the recycle-bin test needs no parentheses: it stands alone
// in the sub-select, and the end-date test is outside. In 3 and 5 both tests share one WHERE,
// where AND binds tighter than OR. Double blanks, as in "is null  AND", are intended.
const TextCase kTextCases[] = {
    // 0 Mandanten: recycle bin, then end date, by the view's own columns.
    {"Man_default", 0, In(), "1 AND ps.Papierkorb = 0 AND ps.ManKuendigung = '' order by ps.ManNr"},
    {"Man_bin", 0, In().pb(), "1 AND (ps.Papierkorb = 0 Or ps.Papierkorb = 1) AND ps.ManKuendigung = '' order by ps.ManNr"},
    {"Man_enddate", 0, In().mb(), "1 AND ps.Papierkorb = 0 order by ps.ManNr"},
    {"Man_both", 0, In().pb().mb(), "1 AND (ps.Papierkorb = 0 Or ps.Papierkorb = 1) order by ps.ManNr"},
    {"Man_ids_ignore_flags", 0, In().ids("103,105,107").pb(), "1 AND ps.Ps_Id in (103,105,107) order by ps.ManNr"},
    {"Man_options_year_unused", 0, In().opts(1).year(0).kanzlei(42), "42 AND ps.Papierkorb = 0 AND ps.ManKuendigung = '' order by ps.ManNr"},
    // 1 AufArtZust: end date first, then the recycle bin through the files.
    {"AufArt_default", 1, In(), "1 AND man.Ps_Bis is null  AND man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0) order by man.Ps_Nr"},
    {"AufArt_bin", 1, In().pb(), "1 AND man.Ps_Bis is null  AND man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) order by man.Ps_Nr"},
    {"AufArt_enddate", 1, In().mb(), "1 AND man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0) order by man.Ps_Nr"},
    {"AufArt_both", 1, In().pb().mb(), "1 AND man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) order by man.Ps_Nr"},
    {"AufArt_ids", 1, In().ids("101").mb(), "1 AND man.ps_id in (101) order by man.Ps_Nr"},
    // 2 Vorschusspauschale: the option comes after the client filter.
    {"VP_default", 2, In(), "1 AND Man.Ps_Bis is null  AND Man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0) AND da.ddtStop IS NULL  ORDER BY Man.Ps_Nr, aart.AufArt_Nr, ang.Ang_Nr, da.diLfdNr"},
    {"VP_ended_ticked", 2, In().vp(1), "1 AND Man.Ps_Bis is null  AND Man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0) ORDER BY Man.Ps_Nr, aart.AufArt_Nr, ang.Ang_Nr, da.diLfdNr"},
    {"VP_ended_greyed", 2, In().vp(2), "1 AND Man.Ps_Bis is null  AND Man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0) ORDER BY Man.Ps_Nr, aart.AufArt_Nr, ang.Ang_Nr, da.diLfdNr"},
    {"VP_other_boxes_unused", 2, In().sa(1).ohne(1).nie(1).year(0), "1 AND Man.Ps_Bis is null  AND Man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0) AND da.ddtStop IS NULL  ORDER BY Man.Ps_Nr, aart.AufArt_Nr, ang.Ang_Nr, da.diLfdNr"},
    {"VP_bin", 2, In().pb(), "1 AND Man.Ps_Bis is null  AND Man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) AND da.ddtStop IS NULL  ORDER BY Man.Ps_Nr, aart.AufArt_Nr, ang.Ang_Nr, da.diLfdNr"},
    {"VP_both", 2, In().pb().mb(), "1 AND Man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) AND da.ddtStop IS NULL  ORDER BY Man.Ps_Nr, aart.AufArt_Nr, ang.Ang_Nr, da.diLfdNr"},
    {"VP_ids", 2, In().ids("101,102").pb(), "1 AND da.flMan in (101,102) AND da.ddtStop IS NULL  ORDER BY Man.Ps_Nr, aart.AufArt_Nr, ang.Ang_Nr, da.diLfdNr"},
    // 3 fakturierte, nicht verrechnete Vorschüsse: year, then the open sub-select.
    {"Fakt_default", 3, In(), "1 AND plJahr >= 2000 AND plMandantID IN " AKTEN "akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) ORDER by mannr, aufnr, angnr,aufjahr"},
    {"Fakt_year0", 3, In().year(0), "1 AND plMandantID IN " AKTEN "akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) ORDER by mannr, aufnr, angnr,aufjahr"},
    {"Fakt_year_negative", 3, In().year(-1), "1 AND plMandantID IN " AKTEN "akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) ORDER by mannr, aufnr, angnr,aufjahr"},
    {"Fakt_year_empty", 3, In().year(QVariant()), "1 AND plMandantID IN " AKTEN "akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) ORDER by mannr, aufnr, angnr,aufjahr"},
    {"Fakt_year2024", 3, In().year(2024), "1 AND plJahr >= 2024 AND plMandantID IN " AKTEN "akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) ORDER by mannr, aufnr, angnr,aufjahr"},
    // Mended grouping: the recycle-bin test in parentheses before the end-date test.
    {"Fakt_bin", 3, In().pb(), "1 AND plJahr >= 2000 AND plMandantID IN " AKTEN "(akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1)  AND Person_v4.Ps_Bis is null) ORDER by mannr, aufnr, angnr,aufjahr"},
    {"Fakt_enddate", 3, In().mb(), "1 AND plJahr >= 2000 AND plMandantID IN " AKTEN "akten.Akt_Papierkorb = 0 ) ORDER by mannr, aufnr, angnr,aufjahr"},
    {"Fakt_both", 3, In().pb().mb(), "1 AND plJahr >= 2000 AND plMandantID IN " AKTEN "(akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) ) ORDER by mannr, aufnr, angnr,aufjahr"},
    {"Fakt_ids", 3, In().ids("102,108").pb().opts(1), "1 AND plJahr >= 2000 AND plMandantID in (102,108) ORDER by mannr, aufnr, angnr,aufjahr"},
    // 4 Serienaufträge: the option comes before the client filter.
    {"SA_default", 4, In(), "1 AND tDauerAuftrag.ddtStop IS NULL  AND Man.Ps_Bis is null  AND Man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0) ORDER BY Man.Ps_Nr, AuftragsArt_v4.AufArt_Nr, Angelegenheit_v4.Ang_Nr, tDauerAuftrag.diLfdNr"},
    {"SA_ended_ticked", 4, In().sa(1), "1 AND Man.Ps_Bis is null  AND Man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0) ORDER BY Man.Ps_Nr, AuftragsArt_v4.AufArt_Nr, Angelegenheit_v4.Ang_Nr, tDauerAuftrag.diLfdNr"},
    {"SA_ended_greyed", 4, In().sa(2), "1 AND Man.Ps_Bis is null  AND Man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0) ORDER BY Man.Ps_Nr, AuftragsArt_v4.AufArt_Nr, Angelegenheit_v4.Ang_Nr, tDauerAuftrag.diLfdNr"},
    {"SA_bin", 4, In().pb(), "1 AND tDauerAuftrag.ddtStop IS NULL  AND Man.Ps_Bis is null  AND Man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) ORDER BY Man.Ps_Nr, AuftragsArt_v4.AufArt_Nr, Angelegenheit_v4.Ang_Nr, tDauerAuftrag.diLfdNr"},
    {"SA_enddate", 4, In().mb().vp(1), "1 AND tDauerAuftrag.ddtStop IS NULL  AND Man.ps_id IN " AKTEN "akten.Akt_Papierkorb = 0) ORDER BY Man.Ps_Nr, AuftragsArt_v4.AufArt_Nr, Angelegenheit_v4.Ang_Nr, tDauerAuftrag.diLfdNr"},
    {"SA_ids", 4, In().ids("106"), "1 AND tDauerAuftrag.ddtStop IS NULL  AND tDauerAuftrag.flMan in (106) ORDER BY Man.Ps_Nr, AuftragsArt_v4.AufArt_Nr, Angelegenheit_v4.Ang_Nr, tDauerAuftrag.diLfdNr"},
    // 5 Aufträge: two options, the year, then the open sub-select closed by ")".
    {"Auf_default", 5, In(), "1 AND tAuftrag.diBerechArt > 0  AND tAuftrag.diZustand <> 60  AND tAuftrag.dlJahr >= 2000 AND tAuftrag.flMandant IN " AKTEN "akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) order by ManNr, AufNr, AngNr,AufJahr,AufMonat,ObjektNr"},
    {"Auf_ohne_ticked", 5, In().ohne(1), "1 AND tAuftrag.diZustand <> 60  AND tAuftrag.dlJahr >= 2000 AND tAuftrag.flMandant IN " AKTEN "akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) order by ManNr, AufNr, AngNr,AufJahr,AufMonat,ObjektNr"},
    {"Auf_nie_greyed", 5, In().nie(2), "1 AND tAuftrag.diBerechArt > 0  AND tAuftrag.dlJahr >= 2000 AND tAuftrag.flMandant IN " AKTEN "akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) order by ManNr, AufNr, AngNr,AufJahr,AufMonat,ObjektNr"},
    {"Auf_all_options_year0", 5, In().opts(1).year(0), "1 AND tAuftrag.flMandant IN " AKTEN "akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) order by ManNr, AufNr, AngNr,AufJahr,AufMonat,ObjektNr"},
    {"Auf_other_boxes_unused", 5, In().vp(1).sa(1).year(-2000), "1 AND tAuftrag.diBerechArt > 0  AND tAuftrag.diZustand <> 60  AND tAuftrag.flMandant IN " AKTEN "akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) order by ManNr, AufNr, AngNr,AufJahr,AufMonat,ObjektNr"},
    {"Auf_bin", 5, In().pb(), "1 AND tAuftrag.diBerechArt > 0  AND tAuftrag.diZustand <> 60  AND tAuftrag.dlJahr >= 2000 AND tAuftrag.flMandant IN " AKTEN "(akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1)  AND Person_v4.Ps_Bis is null) order by ManNr, AufNr, AngNr,AufJahr,AufMonat,ObjektNr"},
    {"Auf_enddate", 5, In().mb(), "1 AND tAuftrag.diBerechArt > 0  AND tAuftrag.diZustand <> 60  AND tAuftrag.dlJahr >= 2000 AND tAuftrag.flMandant IN " AKTEN "akten.Akt_Papierkorb = 0 ) order by ManNr, AufNr, AngNr,AufJahr,AufMonat,ObjektNr"},
    {"Auf_both", 5, In().pb().mb(), "1 AND tAuftrag.diBerechArt > 0  AND tAuftrag.diZustand <> 60  AND tAuftrag.dlJahr >= 2000 AND tAuftrag.flMandant IN " AKTEN "(akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) ) order by ManNr, AufNr, AngNr,AufJahr,AufMonat,ObjektNr"},
    {"Auf_ids", 5, In().ids("101,105").mb().year(2024), "1 AND tAuftrag.diBerechArt > 0  AND tAuftrag.diZustand <> 60  AND tAuftrag.dlJahr >= 2024 AND tAuftrag.flMandant in (101,105) order by ManNr, AufNr, AngNr,AufJahr,AufMonat,ObjektNr"},
    // 6 Kundenstamm: the office and nothing else.
    {"Kunden_default", 6, In(), "1"},
    {"Kunden_everything_set", 6, In().ids("101,102").pb().mb().opts(1).year(0).kanzlei(3), "3"},
};
// clang-format on

class PreviewText : public ::testing::TestWithParam<TextCase> {};

// Needs no database: it compares text with text. For Man_bin the head ends in "ps.ZustKanzlei_Id =
// ", the tail adds "1 AND (ps.Papierkorb = 0 Or ps.Papierkorb = 1)" and the rest, and build() has
// to give the same characters, down to "Or" with a capital letter here and "or" in the
// sub-selects.
TEST_P(PreviewText, IsJoinedExactlyFromItsFragments)
{
    const TextCase &c = GetParam();
    const QString expected = headOf(c.category) + QString::fromUtf8(c.tail);
    // Compared as std::string so that a failure prints both statements as readable text.
    EXPECT_EQ(PS::build(c.category, c.in).toStdString(), expected.toStdString());
}

// The name function puts the case's name behind the test, as in
// Branches/PreviewText.IsJoinedExactlyFromItsFragments/Man_bin. Without it GoogleTest would number
// the cases, and inserting one would shift the names of those after it.
INSTANTIATE_TEST_SUITE_P(Branches, PreviewText, ::testing::ValuesIn(kTextCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The office list takes no selection, so one fixed text covers it.
TEST(PreviewStatements, OfficeList)
{
    EXPECT_EQ(PS::mShowKanzleien(), QStringLiteral("SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien"));
}

// Both names are looked up from outside by their exact spelling, so even the irregular ones are
// pinned to the letter, such as the small m in the layout key of category 3. Categories 2 and 4
// share one layout key; a key therefore does not identify a category, while the procedure names
// are all different.
TEST(PreviewStatements, ProcedureNamesAndLayoutKeys)
{
    const char *expected[][2] = {
        {"mShowMandanten", "VemoKanzleiumstellungMandant"},
        {"mShowAufArtZust", "VemoKanzleiumstellungAufArtZust"},
        {"mShowVorschusspauschale", "VemoKanzleiumstellungSerienAuftrag"},
        {"mShowFaktNichtVerrechneteVorschuesse", "VemoKanzleiumstellungmFaktNichtVerVorschuesse"},
        {"mShowSerienAuftrage", "VemoKanzleiumstellungSerienAuftrag"},
        {"mShowAuftrage", "VemoKanzleiumstellungAuftrag"},
        {"mShowKunden", "VemoKanzleiumstellungKunde"},
    };
    // The loop runs to CategoryCount, not to the length of the table above. A new category needs
    // its row there first, or the loop reads past the end.
    for (qint32 i = 0; i < PS::CategoryCount; ++i) {
        EXPECT_EQ(PS::procName(i), QString::fromLatin1(expected[i][0]));
        EXPECT_EQ(PS::layoutKey(i), QString::fromLatin1(expected[i][1]));
    }
    // The office list is no category and is not reached by the loop, so its key is checked
    // separately. fromUtf16 without a length reads up to the terminating zero.
    EXPECT_EQ(QString::fromUtf16(PS::LayoutKeyKanzleien), QStringLiteral("VemoKanzleiumstellungKanzleien"));
}

// -1 and 7 are the nearest values outside the range 0 to 6, so a bound that is off by one at
// either end shows up.
TEST(PreviewStatements, UnknownCategoryIsSubscriptError)
{
    for (qint32 bad : {-1, 7}) {
        try {
            PS::build(bad, In());
            // Reached only when build() returns normally. It records the failure without leaving
            // the test, so the second value is still tried. An exception of another type is not
            // caught below, and GoogleTest reports it as a failure.
            ADD_FAILURE() << "no error for category " << bad;
        } catch (const VbError &e) {
            EXPECT_EQ(e.number(), ErrNo::SubscriptOutOfRange);
        }
    }
}

// The id list is the one text that enters a statement unchanged; only what fGetManIds can
// produce (whole numbers joined by ",") gets through.
TEST(PreviewStatements, IdListThatIsNoListOfIdsIsRefusedInEveryPreviewThatUsesIt)
{
    // The texts break the rule at different places: a stray parenthesis, a blank before the comma,
    // nothing behind the last comma, a second statement, letters, a lone quote, and a minus sign.
    // "101,-5" shows that a good first id is not enough, since each element has to pass.
    for (const char *bad : {"101)", "101 ,102", "101,", "1; DROP TABLE Akten", "101,abc", "'", "-101", "101,-5"}) {
        // Stops before category 6, whose statement contains no client ids.
        for (qint32 category = 0; category < 6; ++category) {
            try {
                // The refusal comes from the rule that ids() applies, while the argument is still
                // being made, so the call to ids() has to stand inside the try as well.
                const QString sql = PS::build(category, In().ids(bad));
                ADD_FAILURE() << "category " << category << " accepted \"" << bad << "\": " << sql.toStdString();
            } catch (const VbError &e) {
                EXPECT_EQ(e.number(), ErrNo::TypeMismatch);
                // Only the opening words are compared; the rest of the message may change without
                // breaking the test.
                EXPECT_TRUE(e.description().startsWith(QStringLiteral("Die Mandantenauswahl ist keine Liste")))
                    << e.description().toStdString();
            }
        }
    }
    // The customer preview ignores the selection altogether.
    EXPECT_EQ(PS::build(6, In().idList({-1})), kKundenHead + QStringLiteral("1"));
}

// The year of the order previews follows the changeover's rule: a fraction or a word is refused
// instead of being rounded or dropped, so a preview never shows a year that a run would refuse.
TEST(PreviewStatements, AYearThatIsNoWholeNumberIsRefusedAsByTheChangeover)
{
    // Only categories 3 and 5 filter by year. A plain QVariant::toInt would turn "zwei" into 0,
    // and 0 means no year filter, so the preview would silently show all years. EXPECT_THROW
    // accepts a VbError with any number; the streamed category tells which of the two statements
    // failed.
    for (qint32 category : {3, 5})
        for (const QVariant &bad : {QVariant(2000.5), QVariant(QStringLiteral("zwei"))})
            EXPECT_THROW(PS::build(category, In().year(bad)), VbError) << category;
}

} // namespace
