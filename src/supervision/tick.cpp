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

// False when the server runs, so the tick may go on.
bool StartServerIfAbsent() {
    if (ProbeFaxServer()) return false;
    // A failed launch is tried again on the next tick, after the usual wait.
    if (StartFaxServer(kServerBareName) == LaunchResult::Held) return true;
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

// An improper close-down: the server said it runs, never said it closed, and is gone.
bool ServerClosedImproperly() {
    return GetServerWindowHandle() != 0 &&
           ReadDataInt(kSectionFaxServerMain, kKeyValidCloseDown, 0) == 0 &&
           !ProbeFaxServer();
}

void RunCrashCheck() {
    // A file held by another program (a backup copying it) reads as defaults,
    // which look like an improper close-down: decide nothing, and look again on
    // the next tick, the counters kept.
    const DataFileState before = ProbeDataFile();
    if (before == DataFileState::Busy) return;
    const bool improper = ServerClosedImproperly();
    if (!ReadsCount(before, ProbeDataFile())) return;
    if (!improper) {
        g_tickCounter = 0;
        g_crashCheckCounter = 0;
        return;
    }
    // Found while the session ends: the counters stay, so the check comes
    // again on the first tick after the session goes on.
    if (ServerStartsHeld()) return;
    WriteDataString(kSectionSafetyStart, kKeyRestarted, "1");
    FlushDataFile();
    WriteRestartLog("Autostart has identified improper fax server closedown...");
    WriteRestartLog("Autostart is restarting fax server system...");
    // Held only if the session began to end just now: the check comes again.
    if (StartFaxServerFullPath() == LaunchResult::Held) return;
    // The crash-check counter stays, so the next check comes after the warm-up
    // alone; a launch that failed is tried again then.
    g_tickCounter = 0;
    if (ProbeFaxServer()) return;
    if (WaitForServerWindow())
        WriteRestartLog("Autostart HAS restarted fax server successfully...");
}
}  // namespace

void ResetSupervisionCounters() {
    g_tickCounter = -1;
    g_crashCheckCounter = 0;
}

void OnSupervisionTick() {
    if (g_runMode == RunMode::AutoServerStart && StartServerIfAbsent()) return;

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
