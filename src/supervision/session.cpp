// The session's end as supervision sees it.
#include "supervision/session.h"

#include "files/restart_log.h"
#include "supervision/shell.h"
#include "supervision/tick.h"

void OnSessionEnding() { HoldServerStarts(true); }

void OnSessionEnd(bool ending) {
    if (!ending) {
        HoldServerStarts(false);
        return;
    }
    HoldServerStarts(true);
    StopSupervisionTimer();
    WriteRestartLog("Autostart is closing down with Windows...");
    CloseDownMainWindow();
}
