#pragma once

#include "errors/VbError.h"

// Turns failures that do not come as VbError (the standard library, anything else thrown) into
// the error record, so that every handler deals with one shape. Database errors are mapped
// once, where they arise, by the database layer (db/DbConnection.h, DbConnection::toError).

// Inside a catch block: the record of the exception being handled. VbError keeps its record;
// std::bad_alloc becomes 7 "Nicht genügend Speicher"; a file-system error 75 with its path;
// any other std::exception ErrNo::Internal with its what(); anything else ErrNo::Internal
// "Unbekannter Fehler". Outside a catch block it answers an empty record.
ErrorRecord errorRecordFromCurrentException();
