// The termination requests of Windows: the console's Ctrl+C, Ctrl+Break and close, log-off and
// shutdown (the headless driver's console), and the end of the session for the window
// (WM_QUERYENDSESSION, which Qt hands on as the session manager's commit request).
#include "TerminationRequests.h"

#include "ProgramSession.h"

#include <QApplication>
#include <QSessionManager>
#include <QWidget>

#include <windows.h>

namespace {
TerminationRequests::Target g_target; // read on the program's thread only

// Called by the system on a thread of its own.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    QMetaObject::invokeMethod(
        qApp, [] { TerminationRequests::request(g_target); }, Qt::QueuedConnection);
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE; // handled; the program ends by itself
    default:
        // Console closed, log-off or shutdown: the process ends as soon as this returns. Waiting
        // here gives the run the time the system allows to stop between statements and to
        // synchronise; the end of the program ends this thread too.
        Sleep(INFINITE);
        return TRUE;
    }
}
} // namespace

namespace TerminationRequests {

void installSystemHandlers(const Target &w)
{
    if (!g_target.program)
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    g_target = w;
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, w.context, [w](QSessionManager &manager) {
        // During a run the session waits: Windows shows why, and the session can end once the run
        // has stopped and the program has ended (or when the user ends it anyway).
        auto *window = qobject_cast<QWidget *>(w.context.data());
        if (window && w.program->runActive() && manager.allowsInteraction()) {
            manager.cancel();
            ShutdownBlockReasonCreate(reinterpret_cast<HWND>(window->winId()),
                                      L"Vemo Kanzleiumstellung beendet die laufende Umstellung und gleicht ab, "
                                      L"was schon umgestellt ist.");
        }
        request(w);
    });
#endif
}

} // namespace TerminationRequests
