// BSHelpClass: the help component (says that there is no help file).
#pragma once

#include "service/IBSHelpClass.h"

#include <QList>

// The help component: the program has no help file; it says so in an information box
// (MessageBoxService) and records the call.
class BSHelpClass : public IBSHelpClass {
public:
    struct Call {
        qint32 a, b, c, d;
    };
    void ShowHelp(qint32 a, qint32 b, qint32 c, qint32 d) override;
    static const QList<Call> &calls();
    static void clearCalls();
};
