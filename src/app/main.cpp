#include "RunningInstance.h"
#include "TerminationRequests.h"
#include "frmKanzleiumstellung.h"

#include "db/QueryStream.h"
#include "suite/AEProtokollClass.h"
#include "suite/SuiteSettings.h"
#include "widgets/WidgetComponents.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VemoKanzleiumstellung"));
    // The suite's settings, read once for the whole run of the program.
    const SuiteSettings settings = SuiteSettings::fromArguments(QApplication::arguments());
    registerWidgetComponents();

    // The window is the program: it loads, and the program ends when it has been unloaded
    // (also when that happened during the load, before it was ever shown).
    // A second start on the same suite home says so once the window is there.
    RunningInstance instance(settings.home.root());
    const bool first = instance.acquire();

    frmKanzleiumstellung w;
    QObject::connect(&w, &frmKanzleiumstellung::unloaded, &app, &QApplication::quit, Qt::QueuedConnection);
    TerminationRequests::install(&w, &w);
    w.fitToScreen();
    if (!first)
        w.offsetForSecondInstance();
    w.Form_Load();
    if (w.isUnloaded())
        return 0;
    if (first) {
        const auto *protocol = dynamic_cast<const AEProtokollClass *>(w.moProtokoll.get());
        instance.record(w.mlMitId, protocol ? protocol->filePath() : QString());
    } else if (const auto running = instance.other()) {
        RunningInstance::tell(&w, *running, w.mbRunGoingOn());
    }
    const int rc = app.exec();
    QueryStream::waitForRetired(10000);
    return rc;
}
