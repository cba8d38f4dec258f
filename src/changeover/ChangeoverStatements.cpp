#include "changeover/ChangeoverStatements.h"

#include "errors/VbError.h"
#include "suite/ClientCondition.h"
#include "suite/SelectionRules.h"

#include <QStringView>

// The stored fragments of the changeover statements. A statement is the concatenation of its
// fragments and values with nothing in between; leading and trailing blanks are part of the
// fragments, and so is their mixed upper and lower case.
namespace {

// kM[n] is fragment Mn; index 0 is unused.
// clang-format off
constexpr QStringView kM[] = {
    {},
    u"Update Person_v4 SET flZustKanzlei = ", // M1
    u"SELECT Ps_Nr FROM dbo.Person_v4", // M2
    u" WHERE  flZustKanzlei = ", // M3
    u" AND ps_id in (", // M4
    u")", // M5
    u" AND Ps_Bis is null", // M6
    u" AND ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1)", // M7
    u" AND ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0)", // M8
};

// kA[n] is fragment An; index 0 is unused.
constexpr QStringView kA[] = {
    {},
    u"Update tmanaufartkanzmit set flkanz = ", // A1
    u"SELECT ta.idAuftrag FROM dbo.tManAufartKanzMit", // A2
    u" INNER JOIN dbo.AuftragsArt_v4 AS aav ON aav.AufArt_Id = tManAufartKanzMit.flAufArt", // A3
    u" INNER JOIN dbo.tAuftrag AS ta ON ta.flMandant = flMan AND ta.dlAuftragArtNr = aav.AufArt_Nr", // A4
    u"SELECT da.idDA FROM tManAufartKanzMit", // A5
    u" CROSS APPLY (SELECT tda.idDA FROM dbo.tDauerAuftrag AS tda INNER JOIN dbo.Angelegenheit_v4 AS av ON av.Ang_Id = tda.flAng where tda.flMan = tManAufartKanzMit.flMan and av.AufArt_Id = tManAufartKanzMit.flAufArt) da", // A6
    u" WHERE tManAufartKanzMit.flkanz = ", // A7
    u" AND tmanaufartkanzmit.flman in (select ps_id from tmanaufartkanzmit INNER JOIN Person_v4 man ON tmanaufartkanzmit.flman = man.Ps_Id WHERE 1=1 ", // A8
    u" AND man.ps_id in (", // A9
    u")", // A10
    u" AND man.Ps_Bis is null ", // A11
    u" AND man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1)", // A12
    u" AND man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0)", // A13
};

// kK[n] is fragment Kn; index 0 is unused.
constexpr QStringView kK[] = {
    {},
    u"Update kunden_v4 set ps_id_mandant = ", // K1
    u" where ps_id_mandant = ", // K2
    u"UPDATE dbo.REt_BankkontoMandat SET Ps_Id_Gueltig = NULL WHERE Ps_Id = ", // K3
};

// kD[n] is fragment Dn; index 0 is unused.
constexpr QStringView kD[] = {
    {},
    u"UPDATE tdauerauftrag SET flKanz = ", // D1
    u"SELECT idDA", // D2
    u" FROM tDauerAuftrag INNER JOIN dbo.tDauerAuftragTeil ON tDauerAuftragTeil.flDA = tDauerAuftrag.idDA ", // D3
    u"WHERE tDauerAuftragTeil.diAbrechArt = 7 AND flKanz = ", // D4
    u"WHERE tDauerAuftragTeil.diAbrechArt <> 7 AND flKanz = ", // D5
    u" AND ddtStop IS NULL ", // D6
    u" AND tDauerAuftrag.flMan in (", // D7
    // D8 leaves the sub-select open for D10 ("AND Person_v4.Ps_Bis is null"). Unbracketed, the
    // OR bound weaker than that AND: every client with a file out of the recycle bin came in
    // whatever its end date, so clients with an end date were moved although the end-date
    // box was clear. The two recycle-bin tests are bracketed; nothing else changes.
    u" AND tDauerAuftrag.flMan IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE (akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) ", // D8
    u" AND tDauerAuftrag.flMan IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 ", // D9
    u" AND Person_v4.Ps_Bis is null", // D10
    u")", // D11
};

// kO[n] is fragment On; index 0 is unused.
constexpr QStringView kO[] = {
    {},
    u"UPDATE tAuftrag SET flKanzlei = ", // O1
    u"SELECT idAuftrag FROM dbo.tAuftrag", // O2
    u" LEFT OUTER JOIN dbo.tDauerAuftrag da ON da.flAng = tAuftrag.dlAngelegenheit AND da.flMan = tAuftrag.flMandant AND da.diLfdNr = tAuftrag.dlObjektNr", // O3
    u" WHERE flRechnung is not null and diberechart %10 = 7 and diZustand = 50 AND flKanzlei = ", // O4
    u" WHERE flRechnung IS NULL AND flKanzlei = ", // O5
    u" AND tAuftrag.diBerechArt > 0 ", // O6
    u" AND tAuftrag.diZustand <> 60 ", // O7
    u" AND tAuftrag.dlJahr >= ", // O8
    u" AND flMandant in (", // O9
    // O10: bracketed for the same reason as D8 (O12 follows inside the open sub-select).
    u" AND flMandant IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE (akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) ", // O10
    u" AND flMandant IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 ", // O11
    u" AND Person_v4.Ps_Bis is null", // O12
    u")", // O13
    u" AND (da.idDA IS NULL OR da.idDA = 0)", // O14
};
// clang-format on
} // namespace

namespace ChangeoverStatements {

namespace {

QString f(QStringView fragment) { return fragment.toString(); }

QString num(qint32 id) { return QString::number(id); }

const QString kSource = QStringLiteral("ChangeoverStatements");

using Order = ClientConditionFragments::Order;

// The client condition of a statement from its fragments (suite/ClientCondition.h).
QString clients(const SelectionInput &in, ClientConditionFragments fragments)
{
    return clientCondition(fragments, in, kSource);
}

// The year condition's value as decimal text; empty when the picker adds no condition.
QString yearText(const QVariant &jahr)
{
    const std::optional<qint64> y = SelectionRules::yearFrom(jahr, kSource);
    return y ? QString::number(*y) : QString();
}

// The rest of the two standing-order statements (D3 onwards); d4or5 is D4 or D5.
QString dauerAuftragRest(const SelectionInput &in, QStringView d4or5, int inklBeendet)
{
    QString rest = f(kD[3]) + f(d4or5) + num(in.mlKanzleiVon);
    if (inklBeendet == 0)
        rest += f(kD[6]);
    // D11 closes the id list and the sub-select that D8 or D9 leaves open.
    rest += clients(in, {kD[7], kD[11], kD[10], kD[8], kD[9], Order::BinFirst, kD[11]});
    return rest;
}

// The client part of the two order statements (O9 to O13).
QString auftragClients(const SelectionInput &in)
{
    // O13 closes the id list and the sub-select that O10 or O11 leaves open.
    return clients(in, {kO[9], kO[13], kO[12], kO[10], kO[11], Order::BinFirst, kO[13]});
}

UpdateAndQuery auftragStatements(const SelectionInput &in, const QString &rest)
{
    return {f(kO[1]) + num(in.mlKanzleiAuf) + rest, f(kO[2]) + f(kO[3]) + rest + f(kO[14]),
            {&kAuftrag, num(in.mlKanzleiAuf), QStringLiteral(" FROM tAuftrag") + rest, false}};
}

// The two standing-order steps update tDauerAuftrag joined with its parts: one row per matching
// part, so the rows of the selection are counted once each.
UpdateAndQuery dauerAuftragStatements(const SelectionInput &in, const QString &rest)
{
    return {f(kD[1]) + num(in.mlKanzleiAuf) + rest, f(kD[2]) + rest, {&kDauerAuftrag, num(in.mlKanzleiAuf), rest, true}};
}

} // namespace

const MovedTable *movedTable(const QString &name)
{
    for (const MovedTable *m : {&kPerson, &kManAufartKanzMit, &kDauerAuftrag, &kAuftrag, &kKunden, &kBankkontoMandat})
        if (name.compare(QLatin1String(m->name), Qt::CaseInsensitive) == 0)
            return m;
    return nullptr;
}

Mandanten mandanten(const SelectionInput &in)
{
    const QString cond =
        f(kM[3]) + num(in.mlKanzleiVon) + clients(in, {kM[4], kM[5], kM[6], kM[7], kM[8], Order::EndDateFirst});
    return {f(kM[1]) + num(in.mlKanzleiAuf) + cond, f(kM[2]) + cond,
            {&kPerson, num(in.mlKanzleiAuf), QStringLiteral(" FROM Person_v4") + cond, false}};
}

AufArtZust aufArtZust(const SelectionInput &in)
{
    QString cond = f(kA[7]) + num(in.mlKanzleiVon) + f(kA[8]);
    cond += clients(in, {kA[9], kA[10], kA[11], kA[12], kA[13], Order::EndDateFirst});
    cond += f(kA[10]); // closes the sub-select that A8 opened
    return {f(kA[1]) + num(in.mlKanzleiAuf) + cond, f(kA[2]) + f(kA[3]) + f(kA[4]) + cond,
            f(kA[5]) + f(kA[3]) + f(kA[6]) + cond,
            {&kManAufartKanzMit, num(in.mlKanzleiAuf), QStringLiteral(" FROM tmanaufartkanzmit") + cond, false}};
}

Kunden kunden(const SelectionInput &in)
{
    return {f(kK[1]) + num(in.mlKanzleiAuf) + f(kK[2]) + num(in.mlKanzleiVon), f(kK[3]) + num(in.mlKanzleiVon),
            {&kKunden, num(in.mlKanzleiAuf), QStringLiteral(" FROM kunden_v4") + f(kK[2]) + num(in.mlKanzleiVon), false},
            {&kBankkontoMandat, QStringLiteral("NULL"),
             QStringLiteral(" FROM dbo.REt_BankkontoMandat WHERE Ps_Id = ") + num(in.mlKanzleiVon), false}};
}

UpdateAndQuery vorschusspauschale(const SelectionInput &in)
{
    return dauerAuftragStatements(in, dauerAuftragRest(in, kD[4], in.chkInklbeendVP));
}

UpdateAndQuery serienAuftrage(const SelectionInput &in)
{
    return dauerAuftragStatements(in, dauerAuftragRest(in, kD[5], in.chkInklBeendSA));
}

UpdateAndQuery faktNichtVerrechneteVorschuesse(const SelectionInput &in)
{
    QString rest = f(kO[4]) + num(in.mlKanzleiVon);
    const QString year = yearText(in.jahr);
    if (!year.isEmpty())
        rest += f(kO[8]) + year;
    rest += auftragClients(in);
    return auftragStatements(in, rest);
}

UpdateAndQuery auftrage(const SelectionInput &in)
{
    QString rest = f(kO[5]) + num(in.mlKanzleiVon);
    if (in.chkInklOhneBerechnung == 0)
        rest += f(kO[6]);
    if (in.chkInklNieFakturiert == 0)
        rest += f(kO[7]);
    const QString year = yearText(in.jahr);
    if (!year.isEmpty())
        rest += f(kO[8]) + year;
    rest += auftragClients(in);
    return auftragStatements(in, rest);
}

} // namespace ChangeoverStatements
