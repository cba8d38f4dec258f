#pragma once

#include <QList>
#include <functional>
#include <memory>

// The help component (in place of srvBS.BSHelpClass). BS_gWinHelp hands its four values on
// unchanged; what they mean is the component's business.
class IBSHelpClass {
public:
    virtual ~IBSHelpClass() = default;
    virtual void ShowHelp(qint32 a, qint32 b, qint32 c, qint32 d) = 0;
};

// Ours: the program has no help file; it says so in an information box (MessageBoxService)
// and records the call.
class BSHelpClass : public IBSHelpClass {
public:
    struct Call {
        qint32 a, b, c, d;
    };
    void ShowHelp(qint32 a, qint32 b, qint32 c, qint32 d) override;
    static const QList<Call> &calls();
    static void clearCalls();
};

// Creation may throw VbError; an empty factory restores the default (BSHelpClass).
using BSHelpClassFactory = std::function<std::unique_ptr<IBSHelpClass>()>;
void setBSHelpClassFactory(BSHelpClassFactory factory);
std::unique_ptr<IBSHelpClass> createBSHelpClass();
