// BSErrorClass: the problem report component (the report dialog, every report recorded).
#pragma once

#include "errors/IBSErrorClass.h"

#include <QList>
#include <QString>

// The problem report component: the modal ProblemReportDialog, parented to the active window.
// Every report is also recorded; where no modal window may open (MessageBoxService::interactive()
// is false: tests, offscreen) it is only recorded, so a test can check the report without
// blocking. Installed for ComponentFactory<IBSErrorClass> by registerWidgetComponents().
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
