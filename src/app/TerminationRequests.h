#pragma once

#include <QObject>
#include <QPointer>

class ProgramSession;

// A request to end the program from outside the window — SIGTERM, SIGHUP or SIGINT on Linux; the
// console's Ctrl+C, Ctrl+Break or close, log-off or shutdown on Windows; the end of the desktop
// session (Windows: WM_QUERYENDSESSION) — reaches the program as if the user had asked: during a
// run (or an undo) it is "Abbrechen" (the run stops between statements, synchronises what moved,
// and the program ends after it); otherwise the window closes as it does with "Abbrechen" of the
// bottom band. The program and the headless driver install it once, for their one program.
namespace TerminationRequests {
// Whom a request reaches: the program, and the object that lives as long as it does (the window,
// or the headless driver's grid); a request after that object has gone does nothing.
struct Target {
    QPointer<QObject> context;
    ProgramSession *program = nullptr;
};
void install(ProgramSession *program, QObject *context);

// The request itself, on the program's thread.
void request(const Target &target);

// The system's side, per platform (TerminationRequests_posix.cpp, TerminationRequests_win.cpp):
// catches the system's requests and calls request() for them on the program's thread.
void installSystemHandlers(const Target &target);
} // namespace TerminationRequests
