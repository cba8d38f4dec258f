#pragma once

#include "errors/VbError.h"

class QSqlError;

// Turns failures that do not come as VbError (Qt's database errors, the standard library,
// anything else thrown) into the error record, so that every handler deals with one shape.

// Inside a catch block: the record of the exception being handled. VbError keeps its record;
// std::bad_alloc becomes 7 "Nicht genügend Speicher"; a file-system error 75 with its path;
// any other std::exception ErrNo::Internal with its what(); anything else ErrNo::Internal
// "Unbekannter Fehler". Outside a catch block it answers an empty record.
ErrorRecord errorRecordFromCurrentException();

// A database error: the driver's native code as number when it is a non-zero 32-bit decimal
// number, else ErrNo::Database; the driver's text as description ("Datenbankfehler" when the
// driver gave none).
ErrorRecord errorRecordFromSqlError(const QSqlError &error, const QString &source = {});
VbError vbErrorFromSqlError(const QSqlError &error, const QString &source = {});
