#include "TerminationRequests.h"

#include "ProgramSession.h"

#include <QApplication>
#include <QTimer>

namespace TerminationRequests {

void request(const Target &t)
{
    if (!t.context || t.program->isEnded())
        return;
    if (t.program->runActive()) {
        t.program->requestRunCancel(true);
        return;
    }
    // A question is open (the confirmation, the offer to finish a run …): it ends unanswered,
    // which counts as No, and the window closes once the procedure that asked has returned.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->hide();
        QTimer::singleShot(0, t.context, [t] { request(t); });
        return;
    }
    t.program->endProgram();
}

void install(ProgramSession *program, QObject *context) { installSystemHandlers(Target{context, program}); }

} // namespace TerminationRequests
