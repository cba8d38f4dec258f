#pragma once

#include <QPointer>

class frmKanzleiumstellung;

// A request to end the program from outside the window — SIGTERM, SIGHUP or SIGINT on Linux; the
// console's Ctrl+C, Ctrl+Break or close, log-off or shutdown on Windows; the end of the desktop
// session (Windows: WM_QUERYENDSESSION) — reaches the window as if the user had asked: during a
// run (or an undo) it is "Abbrechen" (the run stops between statements, synchronises what moved,
// and the program ends after it); otherwise the window closes as it does with "Abbrechen" of the
// bottom band. The program and the headless driver install it once, for their one window.
namespace TerminationRequests {
void install(frmKanzleiumstellung *window);

// The request itself, on the window's thread.
void request(QPointer<frmKanzleiumstellung> window);

// The system's side, per platform (TerminationRequests_posix.cpp, TerminationRequests_win.cpp):
// catches the system's requests and calls request() for them on the window's thread.
void installSystemHandlers(QPointer<frmKanzleiumstellung> window);
} // namespace TerminationRequests
