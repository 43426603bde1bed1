// The session's end as supervision sees it; the hold is this file's alone.
#include "supervision/session.h"

#include "files/log_messages.h"
#include "supervision/shell.h"

namespace {
bool g_serverStartsHeld = false;  // the session is ending
}  // namespace

void OnSessionEnding() { g_serverStartsHeld = true; }

void OnSessionEnded() {
    g_serverStartsHeld = true;
    StopSupervisionTimer();
    WriteRestartLog(LogMessage::ClosingWithWindows);
    // Windows waits for this answer, a few seconds at most: the loop just
    // ends, and the windows go with the process rather than one by one here
    // (destroying a visible window inside this message was measured slow).
    EndMessageLoop(kExitWithoutStart);
}

void OnSessionEndCancelled() { g_serverStartsHeld = false; }

bool ServerStartsHeld() { return g_serverStartsHeld || WindowsEndingSession(); }

void ResetSession() { g_serverStartsHeld = false; }
