// The button that opens the protocol viewer (the protocol itself is ProgramSession::mWriteProtocol).
#include "frmKanzleiumstellung.h"

#include "errors/VbProc.h"

void frmKanzleiumstellung::cmdLog_Click()
{
    // A failing viewer ends in the problem report rather than in the event loop.
    vbProc(__func__, this, OnError::Report, [&] {
        if (!moProtokoll)
            throw VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable nicht festgelegt (moProtokoll)"));
        moProtokoll->ShowProtocol(QStringLiteral("VemoKanzleiumstellung"),
                                  QStringLiteral("Protokoll VemoKanzleiumstellung"));
    });
}
