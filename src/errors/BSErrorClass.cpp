#include "errors/BSErrorClass.h"

#include "errors/MessageBoxService.h"
#include "errors/ProblemReportDialog.h"

#include <QApplication>

namespace {
BSErrorClassFactory &factory()
{
    static BSErrorClassFactory f;
    return f;
}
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

void setBSErrorClassFactory(BSErrorClassFactory f) { factory() = std::move(f); }

std::unique_ptr<IBSErrorClass> createBSErrorClass()
{
    if (factory())
        return factory()();
    return std::make_unique<BSErrorClass>();
}
