// The session's end as supervision sees it; the hold is this file's alone.
#include "supervision/session.h"

#include "files/log_messages.h"
#include "supervision/front_end.h"

namespace {
// Owned by this file: how far Windows has gone in ending the session.
struct SessionEnd {
    bool held = false;   // asked whether it may end: nothing is started
    bool ended = false;  // it ends: the run is over
};
SessionEnd g_sessionEnd;
}  // namespace

void OnSessionEnding() { g_sessionEnd.held = true; }

void OnSessionEnded(SessionEndCause cause) {
    if (g_sessionEnd.ended) return;
    g_sessionEnd = SessionEnd{true, true};
    StopSupervisionTimer();
    WriteRestartLog(cause == SessionEndCause::Update ? LogMessage::ClosingForUpdate : LogMessage::ClosingWithWindows);
    // Windows waits for this answer, a few seconds at most: the loop just
    // ends, and the windows go with the process rather than one by one here
    // (destroying a visible window inside this message was measured slow).
    EndMessageLoop(kExitWithoutStart);
}

void OnSessionEndCancelled() { g_sessionEnd.held = false; }

bool ServerStartsHeld() { return g_sessionEnd.held || WindowsEndingSession(); }

bool SessionHasEnded() { return g_sessionEnd.ended; }

void ResetSession() { g_sessionEnd = {}; }
