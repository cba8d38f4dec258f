#include "TestProcessEnd.h"

int endTestProcess(int exitCode) { return exitCode; }
