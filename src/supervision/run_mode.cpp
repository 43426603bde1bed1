// The run mode of this process, read by the tick and the status dialog.
#include "supervision/run_mode.h"

RunMode g_runMode = RunMode::AutoServerStart;
