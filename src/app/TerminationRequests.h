#pragma once

class frmKanzleiumstellung;

// A request to end the program from outside the window — SIGTERM, SIGHUP or SIGINT, or the end of
// the desktop session — reaches the window as if the user had asked: during a run (or an undo) it
// is "Abbrechen" (the run stops between statements, synchronises what moved, and the program
// ends after it); otherwise the window closes as it does with "Abbrechen" of the bottom band.
// The program and the headless driver install it once, for their one window.
namespace TerminationRequests {
void install(frmKanzleiumstellung *window);
}
