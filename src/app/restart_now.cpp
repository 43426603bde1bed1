// Restart now: mark the data file, let a closing server go, then launch it from here.
#include "app/restart_now.h"

#include "app/command_line.h"
#include "base/environment.h"
#include "files/data_file.h"
#include "files/restart_log.h"
#include "supervision/fax_server.h"
#include "supervision/session.h"
#include "supervision/shell.h"
#include "supervision/tick.h"

namespace {
const int kGoneProbes = 1001;
const uint32_t kGonePauseMs = 10;

// True once no server window is left, waiting about 10 s at most.
bool WaitForServerToGo() {
    if (!ProbeFaxServer()) return true;
    for (int i = 0; i < kGoneProbes; ++i) {
        PauseMilliseconds(kGonePauseMs);
        if (!ProbeFaxServer()) return true;
    }
    return false;
}
}  // namespace

void RestartServerNow() {
    if (ServerStartsHeld()) return;
    WriteDataString(kSectionRacs, kKeyAutoStartOccured, "1");
    // Never start a second server beside one that will not go away.
    if (!WaitForServerToGo()) return;
    // The launch asks about the session's end again: the wait handled no message.
    const LaunchResult result = StartFaxServerFullPath();
    if (result == LaunchResult::Held) return;
    // Not started: the program stays, and the button may be pressed again.
    if (result == LaunchResult::Failed) {
        WriteRestartLog(kRestartNowFailedLine);
        return;
    }
    OnServerStartedByHand();
    if (g_runMode == RunMode::PermanentMonitor) return;
    StopSupervisionTimer();
    DestroyStatusDialog();
    EndMessageLoop(kExitRestartNow);
}
