// IBSErrorClass: the interface of the problem report component.
#pragma once

#include <QString>

// The problem report component (srvBS.BSErrorClass). BS_gErrorHandling creates one per report
// through ComponentFactory<IBSErrorClass> and calls BS_gShowError once; a failure of either is
// an error (VbError), after which the fallback report shows it (ErrorReporter.h). The real one
// is a dialog and lives in src/widgets (BSErrorClass), installed by the program at start.
class IBSErrorClass {
public:
    virtual ~IBSErrorClass() = default;
    // Displays the problem report; returns when the user has closed it.
    virtual void BS_gShowError(QString &description, QString &source, qint32 &number) = 0;
};
