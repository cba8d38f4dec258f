#pragma once

// The ODBC API: unixODBC's headers on Linux; on Windows the system's, which build on
// <windows.h> and need it first (without its min/max macros, which would break std::min).
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
