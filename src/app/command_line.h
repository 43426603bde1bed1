// Reading the command line: the argument text, the run-mode switches, and the log lines of each mode.
#pragma once

#include "files/log_messages.h"
#include "supervision/run_mode.h"

// The command line without the program's own name, as a GUI program's start-up
// hands it over: a quoted name runs to its closing quote, any other name to the
// first blank or control character; the blanks and control characters after
// the name are dropped too.
const char* ArgumentTextOf(const char* commandLine);

RunMode SelectRunMode(const char* argumentText);

LogMessage StartupLogLine(RunMode mode);
LogMessage SupervisionLogLine(RunMode mode);
