#pragma once

// How a test binary ends once its tests have run and reported (TestProcessEnd_posix.cpp,
// TestProcessEnd_win.cpp): on Linux as every program does, so that the leak check at the end
// still runs; on Windows at once, after the output is flushed (see docs/windows.md: under Wine a
// process that used ODBC connections on worker threads may not come to its end).
int endTestProcess(int exitCode);
