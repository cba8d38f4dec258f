#pragma once

#include <QString>
#include <QVariant>

// What the changeover steps read from the window when they run: the two office ids, the
// client selection, the two client flags and the option controls of the frame fraOptions.
struct ChangeoverInput {
    qint32 mlKanzleiVon = 0;
    qint32 mlKanzleiAuf = 0;
    QString msManIds;          // "101,102"; empty for all clients of the source office
    bool mbPapierkorb = false; // clients in the recycle bin are included
    bool mbMandantBis = false; // clients with an end date are included
    // Check-box values (0 unticked, 1 ticked, 2 greyed); only 0 adds a restriction.
    int chkInklbeendVP = 0;
    int chkInklBeendSA = 0;
    int chkInklOhneBerechnung = 0;
    int chkInklNieFakturiert = 0;
    QVariant jahr; // Value of ctlNumPickerAufJahr; null or <= 0 adds no year condition
};
