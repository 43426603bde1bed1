// Restart now: mark the data file, let a closing server go, then launch it from here.
#include "app/restart_now.h"

#include "app/command_line.h"
#include "base/environment.h"
#include "files/data_file.h"
#include "files/log_messages.h"
#include "supervision/fax_server.h"
#include "supervision/front_end.h"
#include "supervision/owed_restart.h"
#include "supervision/server_program.h"
#include "supervision/session.h"
#include "supervision/tick.h"

namespace {
const uint32_t kGoneWaitMs = 10010;
const uint32_t kGonePauseMs = 10;

// The program is asked about only once its window has gone: a closing server
// ends its program a while after its window.
bool ServerGone() { return !ProbeFaxServer() && !FaxServerProgramRuns(); }

// True once neither the server's window nor its program is left, waiting
// about 10 s at most, however long each look takes.
bool WaitForServerToGo() {
    const uint32_t began = ReadTickCountMs();
    while (!ServerGone()) {
        if (SessionHasEnded() || ReadTickCountMs() - began >= kGoneWaitMs) return false;
        PauseAnswering(kGonePauseMs);
    }
    return true;
}

// The press itself, as one step of supervision.
void RestartAsPressed() {
    if (ServerStartsHeld()) return;
    WriteDataString(kSectionRacs, kKeyAutoStartOccured, "1");
    // Never start a second server beside one that will not go away.
    if (!WaitForServerToGo()) return;
    // The session may have begun to end during the wait; the wait's last look
    // found the program gone.
    if (ServerStartsHeld()) return;
    WriteRestartLog(LogMessage::RestartingOnRequest);
    const LaunchResult result = LaunchFullPathThroughOpenGate();
    // Not started: the program stays, and the button may be pressed again.
    if (result == LaunchResult::Failed) {
        WriteRestartLog(LogMessage::RestartNowFailed);
        return;
    }
    OnServerStartedByHand();
    SettleOwedRestart();
    if (g_runMode == RunMode::PermanentMonitor) return;
    StopSupervisionTimer();
    DestroyStatusDialog();
    EndMessageLoop(kExitRestartNow);
}
}  // namespace

void RestartServerNow() {
    if (SupervisionStepUnderWay()) return;
    BeginSupervisionStep();
    RestartAsPressed();
    EndSupervisionStep();
}
