#pragma once

#include <QString>
#include <QVariant>

// The SELECT statements behind the grid: the office list and the seven previews. Pure
// functions: the window state goes in, the exact T-SQL text comes out, and that text is what
// the protocol records and the grid runs. Each statement is joined from its numbered fragments
// (PreviewStatements.cpp) with nothing between them.

// What a preview reads from the window at the moment of the click.
struct PreviewInput {
    qint32 mlKanzleiVon = 0;   // source office id
    QString msManIds;          // selected client ids as fGetManIds joins them ("101,105"), empty for all
    bool mbPapierkorb = false; // clients in the recycle bin are included
    bool mbMandantBis = false; // clients with an end date are included
    // Values of the option check boxes (0 unchecked, 1 checked, 2 greyed). Only 0 adds the
    // restricting fragment.
    int chkInklbeendVP = 0;
    int chkInklBeendSA = 0;
    int chkInklOhneBerechnung = 0;
    int chkInklNieFakturiert = 0;
    // Value of the year picker "Ab Auftragsjahr"; the year filter applies only above 0.
    QVariant jahr = 2000;
};

namespace PreviewStatements {

// Category index of the seven previews, as the check boxes and buttons number them.
enum Category : qint32 {
    Mandanten = 0,
    AufArtZust = 1,
    Vorschusspauschale = 2,
    FaktNichtVerrechneteVorschuesse = 3,
    SerienAuftrage = 4,
    Auftrage = 5,
    Kunden = 6,
};
constexpr qint32 CategoryCount = 7;

// Grid layout keys.
inline constexpr auto LayoutKeyKanzleien = u"VemoKanzleiumstellungKanzleien";
inline constexpr auto LayoutKeyMandant = u"VemoKanzleiumstellungMandant";
inline constexpr auto LayoutKeyAufArtZust = u"VemoKanzleiumstellungAufArtZust";
inline constexpr auto LayoutKeyKunde = u"VemoKanzleiumstellungKunde";
inline constexpr auto LayoutKeySerienAuftrag = u"VemoKanzleiumstellungSerienAuftrag"; // categories 2 and 4
inline constexpr auto LayoutKeyFaktNichtVerVorschuesse = u"VemoKanzleiumstellungmFaktNichtVerVorschuesse";
inline constexpr auto LayoutKeyAuftrag = u"VemoKanzleiumstellungAuftrag";

// The office list shown after start-up.
QString mShowKanzleien();

QString mShowMandanten(const PreviewInput &in);
QString mShowAufArtZust(const PreviewInput &in);
QString mShowVorschusspauschale(const PreviewInput &in);
QString mShowFaktNichtVerrechneteVorschuesse(const PreviewInput &in);
QString mShowSerienAuftrage(const PreviewInput &in);
QString mShowAuftrage(const PreviewInput &in);
QString mShowKunden(const PreviewInput &in);

// By category index; an index outside 0..6 raises VbError 9.
QString build(qint32 category, const PreviewInput &in);
// The preview procedure's name ("mShowMandanten" …), which is also its protocol text.
QString procName(qint32 category);
QString layoutKey(qint32 category);

} // namespace PreviewStatements
