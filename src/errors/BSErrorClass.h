#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

// The problem report component (srvBS.BSErrorClass). BS_gErrorHandling creates one per report
// through the factory below and calls BS_gShowError once; a failure of either is an error
// (VbError), after which the fallback message box shows the report.
class IBSErrorClass {
public:
    virtual ~IBSErrorClass() = default;
    // Displays the problem report; returns when the user has closed it.
    virtual void BS_gShowError(QString &description, QString &source, qint32 &number) = 0;
};

// Ours: the modal ProblemReportDialog, parented to the active window. Every report is also
// recorded; where no modal window may open (MessageBoxService::interactive() is false: tests,
// offscreen) it is only recorded, so a test can check the report without blocking.
class BSErrorClass : public IBSErrorClass {
public:
    struct Report {
        qint32 number = 0;
        QString description;
        QString source;
    };
    void BS_gShowError(QString &description, QString &source, qint32 &number) override;

    static const QList<Report> &reports();
    static void clearReports();
};

// Creating the component. The factory may throw VbError (the component cannot be created);
// tests put a failing one in place. An empty factory restores the default (BSErrorClass).
using BSErrorClassFactory = std::function<std::unique_ptr<IBSErrorClass>()>;
void setBSErrorClassFactory(BSErrorClassFactory factory);
std::unique_ptr<IBSErrorClass> createBSErrorClass();
