// The window's one way into the protocol, and the button that opens the viewer.
#include "frmKanzleiumstellung.h"

#include "errors/VbProc.h"

void frmKanzleiumstellung::mWriteProtocol(qint32 kind, QString procedure, QString message)
{
    vbProc(__func__, this, OnError::ReRaise, [&] {
        QStringList entry(7);
        entry[0] = std::move(procedure);
        entry[1] = std::move(message);
        if (!moProtokoll)
            throw VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable nicht festgelegt (moProtokoll)"));
        moProtokoll->WriteEntry(kind, entry);
    });
}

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
