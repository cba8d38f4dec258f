#pragma once

#include "changeover/ChangeoverInput.h"

#include <QString>

// The statements of the seven changeover steps, built from the stored fragments (see the
// tables in ChangeoverStatements.cpp) exactly as they are written to the protocol. Pure: no
// database, no window. Each builder raises a VbError (13) when the client id list is not a
// plain list of decimal ids or the year is not a number, so that no foreign text can ever
// reach a statement (suite/SelectionRules.h, the rule the previews share).
namespace ChangeoverStatements {

struct Mandanten {  // category 0
    QString update; // Person_v4.flZustKanzlei
    QString query;  // Ps_Nr of the rows concerned
};
struct AufArtZust {             // category 1
    QString update;             // tManAufartKanzMit.flkanz
    QString orderQuery;         // idAuftrag of the orders on the client/order-type pairs
    QString standingOrderQuery; // idDA of the standing orders on them
};
struct Kunden {              // category 6
    QString kunden;          // kunden_v4
    QString bankkontoMandat; // REt_BankkontoMandat
};
struct UpdateAndQuery { // categories 2 to 5
    QString update;
    QString query;
};

Mandanten mandanten(const ChangeoverInput &in);
AufArtZust aufArtZust(const ChangeoverInput &in);
Kunden kunden(const ChangeoverInput &in);
UpdateAndQuery vorschusspauschale(const ChangeoverInput &in);              // category 2
UpdateAndQuery faktNichtVerrechneteVorschuesse(const ChangeoverInput &in); // category 3
UpdateAndQuery serienAuftrage(const ChangeoverInput &in);                  // category 4
UpdateAndQuery auftrage(const ChangeoverInput &in);                        // category 5

} // namespace ChangeoverStatements
