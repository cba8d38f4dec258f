#include "errors/ProcessEnd.h"

#include <cstdio>

#include <windows.h>

int endProcess(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), UINT(exitCode));
    return exitCode;
}
