#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

// The chosen clients as they travel from the selection field to the statements: client ids in
// the order of the list, duplicates kept; empty for every client of the source office. The comma
// text that the statements and the run journal hold is made from it by one function
// (SelectionRules::idListText).
using ClientIds = QVector<qint32>;

// What the statements of a preview and of a changeover step are built from: the two offices, the
// client selection with its two boxes, and the option controls of the frame fraOptions, as the
// window holds them at the click (or as the run journal recorded them for a completion, a
// repetition or an undo).
struct SelectionInput {
    qint32 mlKanzleiVon = 0;   // source office id
    qint32 mlKanzleiAuf = 0;   // target office id (the previews do not read it)
    ClientIds malManIds;       // the chosen clients; empty for all clients of the source office
    bool mbPapierkorb = false; // clients in the recycle bin are included
    bool mbMandantBis = false; // clients with an end date are included
    // Values of the option check boxes (0 unchecked, 1 checked, 2 greyed). Only 0 adds the
    // restricting fragment.
    int chkInklbeendVP = 0;
    int chkInklBeendSA = 0;
    int chkInklOhneBerechnung = 0;
    int chkInklNieFakturiert = 0;
    // Value of the year picker "Ab Auftragsjahr" (its preset 2000); the year condition applies
    // only to a whole number above 0, an empty value adds none.
    QVariant jahr = 2000;
};
