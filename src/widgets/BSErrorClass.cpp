// BSErrorClass: the problem report component (the report dialog, every report recorded).
#include "widgets/BSErrorClass.h"

#include "widgets/MessageBoxService.h"
#include "widgets/ProblemReportDialog.h"

#include <QApplication>

namespace {
QList<BSErrorClass::Report> &reportList()
{
    static QList<BSErrorClass::Report> r;
    return r;
}
} // namespace

void BSErrorClass::BS_gShowError(QString &description, QString &source, qint32 &number)
{
    reportList().append({number, description, source});
    if (!MessageBoxService::interactive())
        return;
    ProblemReportDialog dlg(number, description, source, QApplication::activeWindow());
    dlg.exec();
}

const QList<BSErrorClass::Report> &BSErrorClass::reports() { return reportList(); }

void BSErrorClass::clearReports() { reportList().clear(); }
