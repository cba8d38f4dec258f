#include "errors/VbProc.h"

#include "errors/ErrorMapping.h"

namespace vbproc_detail {

void handle(const char *procName, const QString &className, OnError onError, VbProc &p)
{
    ErrorRecord &err = Err();
    err = errorRecordFromCurrentException();
    // The line number belongs to the procedure whose handler runs, not to the one that threw.
    err.lineNumber = p.line;
    if (p.beforeRaise)
        p.beforeRaise(err);
    BS_gRaiseError(QString::fromUtf8(procName), className, onError == OnError::ReRaise, p.statementText);
    if (p.afterReport)
        p.afterReport();
    // The reporting procedure ends here, and with it the error.
    Err().Clear();
}

QString classNameOf(const QObject *object)
{
    return object ? QString::fromLatin1(object->metaObject()->className()) : QString();
}

} // namespace vbproc_detail
