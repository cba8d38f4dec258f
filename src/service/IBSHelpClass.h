// IBSHelpClass: the interface of the help component that BS_gWinHelp creates.
#pragma once

#include <QtGlobal>

// The help component (in place of srvBS.BSHelpClass), created by BS_gWinHelp through
// ComponentFactory<IBSHelpClass>. BS_gWinHelp hands its four values on unchanged; what they
// mean is the component's business. The real one answers in a window and lives in src/widgets
// (BSHelpClass), installed by the program at start.
class IBSHelpClass {
public:
    virtual ~IBSHelpClass() = default;
    virtual void ShowHelp(qint32 a, qint32 b, qint32 c, qint32 d) = 0;
};
