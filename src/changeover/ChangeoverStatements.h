#pragma once

#include "suite/SelectionInput.h"

#include <QString>

// The statements of the seven changeover steps, built from the stored fragments (see the
// tables in ChangeoverStatements.cpp) exactly as they are written to the protocol. Pure: no
// database, no window. Each builder raises a VbError (13) when the client id list is not a
// plain list of decimal ids or the year is not a number, so that no foreign text can ever
// reach a statement (suite/SelectionRules.h, the rule the previews share).
namespace ChangeoverStatements {

// A table whose rows the changeover moves: its key (two columns for tManAufartKanzMit) and the
// one column an UPDATE changes. The run journal records each changed row by these.
struct MovedTable {
    const char *name; // as the journal names it
    const char *key;
    const char *key2; // nullptr: a one-column key
    const char *column;
};
inline constexpr MovedTable kPerson{"Person_v4", "Ps_Id", nullptr, "flZustKanzlei"};
inline constexpr MovedTable kManAufartKanzMit{"tManAufartKanzMit", "flMan", "flAufArt", "flkanz"};
inline constexpr MovedTable kDauerAuftrag{"tDauerAuftrag", "idDA", nullptr, "flKanz"};
inline constexpr MovedTable kAuftrag{"tAuftrag", "idAuftrag", nullptr, "flKanzlei"};
inline constexpr MovedTable kKunden{"kunden_v4", "kd_id", nullptr, "ps_id_mandant"};
inline constexpr MovedTable kBankkontoMandat{"REt_BankkontoMandat", "Bkm_Id", nullptr, "Ps_Id_Gueltig"};
// The moved table of that name (without regard to case); nullptr for any other name.
const MovedTable *movedTable(const QString &name);

// The rows one UPDATE changes, for the run journal and the counts before the question: the
// table, the value the UPDATE writes and the UPDATE's own selection (" FROM … WHERE …"), built
// from the same fragments and the same choices as the UPDATE itself.
struct ChangedRows {
    const MovedTable *table = nullptr;
    QString value;       // the target office's id, or NULL
    QString from;        // " FROM <table> … WHERE …"
    bool joined = false; // the selection joins other tables, so a row can come more than once
};

struct Mandanten {  // category 0
    QString update; // Person_v4.flZustKanzlei
    QString query;  // Ps_Nr of the rows concerned
    ChangedRows rows;
};
struct AufArtZust {             // category 1
    QString update;             // tManAufartKanzMit.flkanz
    QString orderQuery;         // idAuftrag of the orders on the client/order-type pairs
    QString standingOrderQuery; // idDA of the standing orders on them
    ChangedRows rows;
};
struct Kunden {              // category 6
    QString kunden;          // kunden_v4
    QString bankkontoMandat; // REt_BankkontoMandat
    ChangedRows kundenRows;
    ChangedRows bankkontoMandatRows;
};
struct UpdateAndQuery { // categories 2 to 5
    QString update;
    QString query;
    ChangedRows rows;
};

Mandanten mandanten(const SelectionInput &in);
AufArtZust aufArtZust(const SelectionInput &in);
Kunden kunden(const SelectionInput &in);
UpdateAndQuery vorschusspauschale(const SelectionInput &in);              // category 2
UpdateAndQuery faktNichtVerrechneteVorschuesse(const SelectionInput &in); // category 3
UpdateAndQuery serienAuftrage(const SelectionInput &in);                  // category 4
UpdateAndQuery auftrage(const SelectionInput &in);                        // category 5

} // namespace ChangeoverStatements
