#pragma once

#include "suite/SelectionInput.h"
#include "suite/SelectionRules.h"

#include <string>

// A selection as a test's trace line: which clients, the two client boxes, the option boxes, the year.
inline std::string describeSelection(const SelectionInput &in)
{
    return QStringLiteral("ids=\"%1\" papierkorb=%2 mandantBis=%3 VP=%4 SA=%5 ohne=%6 nie=%7 jahr=%8")
        .arg(SelectionRules::idListText(in.malManIds, QStringLiteral("Test")))
        .arg(in.mbPapierkorb)
        .arg(in.mbMandantBis)
        .arg(in.chkInklbeendVP)
        .arg(in.chkInklBeendSA)
        .arg(in.chkInklOhneBerechnung)
        .arg(in.chkInklNieFakturiert)
        .arg(in.jahr.isValid() ? in.jahr.toString() : QStringLiteral("(leer)"))
        .toStdString();
}
