#pragma once

#include <QList>

// The application-wide mouse pointer: hourglass during long operations, default arrow
// otherwise. It is a state, not a stack: setHourglass() twice and restore() once gives the
// default arrow again, as the window's procedures expect.
//
//   CursorService::setHourglass();
//   ... long operation ...
//   CursorService::restore();
//
// Every change is recorded (changes()) so that a test can check the order of pointer changes.
class CursorService {
public:
    // Busy: the arrow with the hourglass, for a wait that the user may end (a preview that can
    // be stopped); the window still takes that click or key.
    enum class Pointer { Default, Hourglass, Busy };

    static void setHourglass(); // wait cursor for the whole application
    static void setBusy();      // busy cursor for the whole application
    static void restore();      // back to the default arrow
    static Pointer pointer();   // the current state
    static bool isHourglass() { return pointer() == Pointer::Hourglass; }

    // Test support: the states set, in order (every call, also one that changes nothing).
    static const QList<Pointer> &changes();
    static void clearChanges();
};
