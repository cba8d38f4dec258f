#pragma once

#include "suite/SelectionInput.h"

#include <QString>

// The SELECT statements behind the grid: the office list and the seven previews. Pure
// functions: the window state goes in, the exact T-SQL text comes out, and that text is what
// the protocol records and the grid runs. Each statement is joined from its numbered fragments
// (PreviewStatements.cpp) with nothing between them.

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

QString mShowMandanten(const SelectionInput &in);
QString mShowAufArtZust(const SelectionInput &in);
QString mShowVorschusspauschale(const SelectionInput &in);
QString mShowFaktNichtVerrechneteVorschuesse(const SelectionInput &in);
QString mShowSerienAuftrage(const SelectionInput &in);
QString mShowAuftrage(const SelectionInput &in);
QString mShowKunden(const SelectionInput &in);

// By category index; an index outside 0..6 raises VbError 9.
QString build(qint32 category, const SelectionInput &in);
// The preview procedure's name ("mShowMandanten" …), which is also its protocol text.
QString procName(qint32 category);
QString layoutKey(qint32 category);

} // namespace PreviewStatements
