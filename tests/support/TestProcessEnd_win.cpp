#include "TestProcessEnd.h"

#include <cstdio>

#include <windows.h>

int endTestProcess(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), UINT(exitCode));
    return exitCode;
}
