#include "TerminationRequests.h"

#include "frmKanzleiumstellung.h"

#include <QApplication>
#include <QTimer>

namespace TerminationRequests {

void request(QPointer<frmKanzleiumstellung> w)
{
    if (!w || w->isUnloaded())
        return;
    if (w->runActive()) {
        w->requestRunCancel(true);
        return;
    }
    // A question is open (the confirmation, the offer to finish a run …): it ends unanswered,
    // which counts as No, and the window closes once the procedure that asked has returned.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->hide();
        QTimer::singleShot(0, w, [w] { request(w); });
        return;
    }
    w->close();
}

void install(frmKanzleiumstellung *window) { installSystemHandlers(QPointer<frmKanzleiumstellung>(window)); }

} // namespace TerminationRequests
