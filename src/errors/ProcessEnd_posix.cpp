#include "errors/ProcessEnd.h"

int endProcess(int exitCode) { return exitCode; }
