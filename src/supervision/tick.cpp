// The supervision tick. Pauses block the one thread, as every wait here is meant to.
#include "supervision/tick.h"

#include "base/environment.h"
#include "base/format.h"
#include "files/data_file.h"
#include "files/restart_log.h"
#include "resource.h"
#include "supervision/fax_server.h"
#include "supervision/handle_lookup.h"
#include "supervision/run_mode.h"
#include "supervision/scheduled_restart.h"
#include "supervision/session.h"
#include "supervision/shell.h"

namespace {
// The tick owns both counters; they live for the whole run.
int32_t g_tickCounter = -1;        // -1 at start, climbs to 10 (the warm-up)
int32_t g_crashCheckCounter = 0;   // permanent-monitor ticks since the warm-up

const uint32_t kLaunchSettleMs = 2000;
const int kWindowProbes = 101;
const uint32_t kProbePauseMs = 100;

// Probes up to 101 times, pausing after each miss (after the last one too).
bool WaitForServerWindow() {
    for (int i = 0; i < kWindowProbes; ++i) {
        if (ProbeFaxServer()) return true;
        PauseMilliseconds(kProbePauseMs);
    }
    return false;
}

// The auto start's failed launches: the next attempt comes a few ticks later,
// with no wait for a window that cannot come, and the spell is said once.
struct AutoStartRetry {
    int32_t ticksToWait;  // before the next attempt
    bool failureSaid;     // since the last launch that started the program
};
AutoStartRetry g_autoStartRetry = {0, false};

// False when the server runs, so the tick may go on.
bool StartServerIfAbsent() {
    if (ProbeFaxServer()) {
        g_autoStartRetry = AutoStartRetry{0, false};
        return false;
    }
    if (g_autoStartRetry.ticksToWait > 0) {
        --g_autoStartRetry.ticksToWait;
        return true;
    }
    const LaunchResult result = StartFaxServer(kServerBareName);
    if (result == LaunchResult::Held) return true;
    if (result == LaunchResult::Failed) {
        if (!g_autoStartRetry.failureSaid) {
            WriteRestartLog(kLaunchFailedLine);
            SetDialogText(IDC_STATUS_TEXT, kLaunchPendingStatus);
        }
        g_autoStartRetry = AutoStartRetry{kLaunchRetryTicks - 1, true};
        return true;
    }
    g_autoStartRetry = AutoStartRetry{0, false};
    // A started server that shows no window is launched again on the next tick.
    PauseMilliseconds(kLaunchSettleMs);
    if (WaitForServerWindow()) {
        WriteRestartLog("Autostart HAS started fax server successfully...");
        StopSupervisionTimer();
        WriteRestartLog("Autostart is now closing down...");
        EndStatusDialog();
        EndMessageLoop(kExitServerStarted);
    }
    return true;
}

void ShowClock(const LocalTime& now) {
    char text[16];
    FormatText(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    SetDialogText(IDC_CLOCK_TEXT, text);
}

// What an improper close-down is judged on, once the server's window has gone:
// the published handle (non-zero: it said it runs) and its close-down mark.
struct CrashInputs {
    int32_t handle;
    int32_t validCloseDown;
};

// An improper close-down found by the check before, to be found again on the
// same inputs before anything is done about it.
struct PendingCrash {
    bool found;
    CrashInputs inputs;
};
PendingCrash g_pendingCrash = {false, {0, 0}};

// One outage, one restart: its keys and lines are written once, however many
// launches it takes, and a failed launch is said once, until one starts the
// program or the server is back by other means.
struct CrashRestart {
    bool underWay;     // keys and lines written, no launch has started the program yet
    bool failureSaid;
};
CrashRestart g_crashRestart = {false, false};

void NothingToRestart() {
    g_pendingCrash.found = false;
    g_crashRestart = CrashRestart{false, false};
    g_tickCounter = 0;
    g_crashCheckCounter = 0;
}

// True on the second of two checks in a row that found the same improper
// close-down: one read can catch a server half-way through writing its keys.
bool FoundAgain(const CrashInputs& inputs) {
    const bool again = g_pendingCrash.found && g_pendingCrash.inputs.handle == inputs.handle &&
                       g_pendingCrash.inputs.validCloseDown == inputs.validCloseDown;
    g_pendingCrash = PendingCrash{true, inputs};
    return again;
}

void RunCrashCheck() {
    // The window first: a server that marks its proper close-down and then
    // closes its window is read after both.
    if (ProbeFaxServer()) {
        NothingToRestart();
        return;
    }
    // A busy file says nothing of the server: look again on the next tick,
    // the counters kept, and start afresh on the two finds.
    DataFileRead read;
    if (!ReadDataFileToDecide(&read)) {
        g_pendingCrash.found = false;
        return;
    }
    const CrashInputs inputs = {GetServerWindowHandle(read),
                                ReadDataInt(read, kSectionFaxServerMain, kKeyValidCloseDown, 0)};
    if (inputs.handle == 0 || inputs.validCloseDown != 0) {
        NothingToRestart();
        return;
    }
    // Found once: the counters stay, so the check comes again on the next tick.
    if (!FoundAgain(inputs)) return;
    // Found while the session ends: the check comes again once it goes on.
    if (ServerStartsHeld()) return;
    g_pendingCrash.found = false;
    if (!g_crashRestart.underWay) {
        WriteDataString(kSectionSafetyStart, kKeyRestarted, "1");
        FlushDataFile();
        WriteRestartLog("Autostart has identified improper fax server closedown...");
        WriteRestartLog("Autostart is restarting fax server system...");
        g_crashRestart.underWay = true;
    }
    // Held only if the session began to end just now: the check comes again.
    const LaunchResult result = StartFaxServerFullPath();
    if (result == LaunchResult::Held) return;
    // The crash-check counter stays, so the next check comes after the warm-up
    // alone; a launch that failed is tried again then, with no wait for a
    // window that cannot come.
    g_tickCounter = 0;
    if (result == LaunchResult::Failed) {
        if (!g_crashRestart.failureSaid) WriteRestartLog(kLaunchFailedLine);
        g_crashRestart.failureSaid = true;
        return;
    }
    g_crashRestart = CrashRestart{false, false};
    if (ProbeFaxServer()) return;
    if (WaitForServerWindow())
        WriteRestartLog("Autostart HAS restarted fax server successfully...");
}
}  // namespace

void OnServerStartedByHand() {
    // Its window may take a while: a crash found before is no crash now, and
    // the warm-up gives the new server time to show itself.
    g_pendingCrash.found = false;
    g_crashRestart = CrashRestart{false, false};
    g_tickCounter = 0;
}

void ResetSupervisionCounters() {
    g_tickCounter = -1;
    g_crashCheckCounter = 0;
    g_pendingCrash = PendingCrash{false, {0, 0}};
    g_crashRestart = CrashRestart{false, false};
    g_autoStartRetry = AutoStartRetry{0, false};
}

void OnSupervisionTick() {
    if (g_runMode == RunMode::AutoServerStart && StartServerIfAbsent()) {
        ForgetScheduleRead();
        return;
    }

    const LocalTime now = ReadLocalTime();
    ShowClock(now);

    const bool permanent = g_runMode == RunMode::PermanentMonitor;
    if (g_tickCounter < kWarmUpTicks) {
        ++g_tickCounter;
        if (permanent) return;
    } else if (permanent) {
        if (++g_crashCheckCounter < kCrashCheckInterval) return;
        RunCrashCheck();
        return;
    }
    CheckScheduledRestart(now, g_tickCounter >= kWarmUpTicks);
}
