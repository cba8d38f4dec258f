#include "TerminationRequests.h"
#include "frmKanzleiumstellung.h"

#include "suite/SuiteHome.h"
#include "widgets/WidgetComponents.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VemoKanzleiumstellung"));
    SuiteHome::fromArguments(QApplication::arguments());
    registerWidgetComponents();

    // The window is the program: it loads, and the program ends when it has been unloaded
    // (also when that happened during the load, before it was ever shown).
    frmKanzleiumstellung w;
    QObject::connect(&w, &frmKanzleiumstellung::unloaded, &app, &QApplication::quit, Qt::QueuedConnection);
    TerminationRequests::install(&w);
    w.Form_Load();
    if (w.isUnloaded())
        return 0;
    return app.exec();
}
