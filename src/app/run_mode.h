// Choosing the run mode from the argument text, and the log lines of each mode.
#pragma once

#include "supervision/run_mode.h"

RunMode SelectRunMode(const char* argumentText);

const char* StartupLogLine(RunMode mode);
const char* SupervisionLogLine(RunMode mode);
