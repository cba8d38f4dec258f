// BSErrorHandling: the current error record, its context lines, the version stamp and the problem report.
#pragma once

#include "errors/VbError.h"

#include <QString>
#include <functional>

// The module BSErrorHandling: adds context to a run-time error on its way up the chain of
// calls and finally shows the problem report.
//
// The program's one current error record is Err() (one per thread; the window runs on one).
// A procedure's handler copies the caught error into it and calls BS_gRaiseError, which either
// throws it on as VbError (the caller's handler receives exactly these fields) or reports it.
// Window procedures do not write that handler by hand: see VbProc.h.

// The current error record.
ErrorRecord &Err();

// CR LF, the line break of every text this module builds.
inline const QString kCrLf = QStringLiteral("\r\n");

// Name of the program's executable without extension, as it appears in the version stamp and
// the context lines. Defaults to the running executable; tests set their own name (an empty
// text goes back to the default).
QString BS_gsExeName();
void BS_gSetExeNameOverride(const QString &name);

// "MMMMmmmmpppp|<exe>|": major, minor and patch version each as four digits; the first form
// with the program's own version and executable name.
QString BS_gsVersionStamp();
QString BS_gsVersionStampFor(int major, int minor, int patch, const QString &exeName);

// Adds the context line of one procedure to Err() and then, with reRaise, throws it on as
// VbError; otherwise reports it (BS_gErrorHandling) and returns.
void BS_gRaiseError(const QString &procName, const QString &className, bool reRaise, const QString &statementText);

// Puts the version stamp in front of Err().source unless its first "|" stands at position 13.
void mAddVersionStamp();

// Shows the problem report of err through srvBS.BSErrorClass (IBSErrorClass.h), or the fallback
// report "Problembericht" (ErrorReporter.h) when that component cannot be created or fails;
// then clears err.
// The second form takes the clearing as a function (the record's Clear operation).
void BS_gErrorHandling(ErrorRecord &err);
void BS_gErrorHandling(const ErrorRecord &err, const std::function<void()> &clear);

// Keeps the first of several errors (appending text to Err().source in any case) and puts it
// back into Err().
void BS_gSaveError(const QString &text);
void BS_gRestoreError();

// The top-left corner in twips for a window of the given size on a screen of the given size
// (both in twips).
struct TwipsPoint {
    qint64 left;
    qint64 top;
};
TwipsPoint BS_gCenterPositionTwips(double screenWidth, double screenHeight, double windowWidth, double windowHeight);
