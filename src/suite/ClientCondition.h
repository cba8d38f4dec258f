#pragma once

#include "suite/SelectionInput.h"

#include <QString>
#include <QStringView>

// The client condition that the previews and the changeover statements share: with chosen
// clients only the id list; without, the end-date test (unless clients with an end date are
// included) and the recycle-bin test (0, or 0 or 1 with the recycle bin included). Each statement
// brings its own fragments, and the two orders in which they stand.
struct ClientConditionFragments {
    // The two forms of the recycle-bin test: a complete sub-select that the end-date test (on the
    // joined client) precedes, or a sub-select left open that the end-date test (on Person_v4 in
    // it) continues and `binClose` closes.
    enum class Order { EndDateFirst, BinFirst };

    QStringView listOpen;    // " AND … in (" before the chosen ids
    QStringView listClose;   // ")" after them
    QStringView endDate;     // added unless mbMandantBis
    QStringView binIncluded; // with mbPapierkorb
    QStringView binExcluded; // without it
    Order order;
    QStringView binClose = {}; // after the tests of the form BinFirst, when the bin test left its sub-select open
};

// The condition joined from the fragments with nothing between them; the id list is the comma
// text of SelectionRules::idListText (a VbError 13 with `source` for an id below 0).
QString clientCondition(const ClientConditionFragments &f, const SelectionInput &in, const QString &source);
