#pragma once

#include "suite/SelectionInput.h"
#include "changeover/ChangeoverStatements.h"

#include <QList>
#include <QString>

// The seven categories of a changeover as one table: per category its caption (the text of its
// check box), the name of its step (the error context's procedure), and the UPDATEs it sends, each
// with its procedure text in the protocol, the collections that gather the keys for the
// synchronisation before it, and the rows it changes (for the journal and the counts). The step
// itself (ChangeoverSteps::runCategory) is written once for all of them.
namespace ChangeoverCategories {

inline constexpr int Count = 7;

// A collection of keys before an UPDATE: which array it fills and the code its closing entry
// names the category by.
struct Collection {
    enum Kind { MandantNrn, DauAuftragIds, AuftragIds };
    Kind kind;
    QString query;
    qint32 code = 0;
};

// One UPDATE of a category (two for the customer master: customers, then mandates).
struct Update {
    QString protocolName; // the procedure text of its protocol entry ("mConvertAufträge")
    QString statement;
    QList<Collection> collections; // run before the first UPDATE of the step
    ChangeoverStatements::ChangedRows rows;
};

struct Category {
    const char *caption;  // UTF-8, as the check box says it
    const char *stepProc; // "mConvertMandanten": the procedure of the step in the error context
    int parts;            // its UPDATEs
    QList<Update> (*updates)(const SelectionInput &in);
};

// The category of an index 0 to 6; an index outside raises VbError 9.
const Category &category(int index);
// Its caption ("Aufträge"); empty for an index outside 0 to 6.
QString caption(int index);
// Its UPDATEs: 1, or 2 for the customer master.
int partCount(int index);

} // namespace ChangeoverCategories
