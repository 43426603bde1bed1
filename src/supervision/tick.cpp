// The supervision tick. Its waits pause the one thread but answer the system
// meanwhile; no second tick comes inside one.
#include "supervision/tick.h"

#include <cstring>

#include "base/environment.h"
#include "base/text.h"
#include "base/format.h"
#include "files/data_file.h"
#include "files/data_file_read.h"
#include "files/log_messages.h"
#include "supervision/fax_server.h"
#include "supervision/handle_lookup.h"
#include "supervision/run_mode.h"
#include "supervision/owed_restart.h"
#include "supervision/scheduled_restart.h"
#include "supervision/server_program.h"
#include "supervision/server_response.h"
#include "supervision/session.h"
#include "supervision/front_end.h"
#include "supervision/other_copies.h"

namespace {
// The tick owns both counters; they live for the whole run.
int32_t g_tickCounter = -1;        // -1 at start, climbs to 10 (the warm-up)
int32_t g_crashCheckCounter = 0;   // permanent-monitor ticks since the warm-up

const uint32_t kLaunchSettleMs = 2000;
const int kWindowProbes = 101;
const uint32_t kProbePauseMs = 100;

// Probes up to 101 times, pausing after each miss (after the last one too).
// The pauses answer the system; a session that ends meanwhile ends the wait.
bool WaitForServerWindow() {
    for (int i = 0; i < kWindowProbes && !SessionHasEnded(); ++i) {
        if (ProbeFaxServer()) return true;
        PauseAnswering(kProbePauseMs);
    }
    return false;
}

// What the auto start found in the data file at its last read, to be found
// again at the next before anything is decided on it.
struct AutoStartRead {
    bool valid;
    int32_t validCloseDown;
    ScheduleKeys keys;
};

// The auto start between ticks. Failed launches: the next attempt comes a few
// ticks later, with no wait for a window that cannot come, and the spell is
// said once. A launch that started the program ends the run once its window
// comes, however late; meanwhile the program running is no reason to launch.
struct AutoStart {
    LaunchRetry retry;
    SaidOnce failure;     // until a launch starts the program
    bool awaitingWindow;  // our launch started the program; its window has not come
    SaidOnce program;     // the program without its window
    AutoStartRead read;
    bool makingOwedRestart;  // the file owes a restart: it is made at its moment
};
AutoStart g_autoStart = {};

enum class AutoStartVerdict { Wait, Launch, MakeOwedRestart };

// Before its first launch the auto start decides on the data file as the
// other roles do: on a whole read, confirmed by the next. A server that closed
// down properly and is owed a restart (Windows restarted during its backup)
// is restarted at its moment, never at log-on into the backup.
AutoStartVerdict DecideAutoStart(const LocalTime& now) {
    DataFileRead read;
    if (!ReadDataFileToDecide(&read)) {
        g_autoStart.read.valid = false;
        return AutoStartVerdict::Wait;
    }
    AutoStartRead current = {true, ReadDataInt(read, kSectionFaxServerMain, kKeyValidCloseDown, 0), {}};
    ReadScheduleKeys(read, &current.keys);
    const bool agrees = g_autoStart.read.valid && g_autoStart.read.validCloseDown == current.validCloseDown &&
                        SameScheduleKeys(g_autoStart.read.keys, current.keys);
    g_autoStart.read = current;
    if (!agrees) return AutoStartVerdict::Wait;
    char record[kCapRestartDue];
    if (current.validCloseDown != 0 && IsRestartOwed(read, now, record, sizeof record))
        return AutoStartVerdict::MakeOwedRestart;
    return AutoStartVerdict::Launch;
}

void EndAfterAutoStart() {
    WriteRestartLog(LogMessage::ServerStarted);
    StopSupervisionTimer();
    WriteRestartLog(LogMessage::ClosingDown);
    HideStatusDialog();
    EndMessageLoop(kExitServerStarted);
}

// False when the tick may go on: the server runs, or an owed restart is
// waited for as a backup monitor waits for it.
bool StartServerIfAbsent(const LocalTime& now) {
    if (ProbeFaxServer()) {
        const bool ours = g_autoStart.awaitingWindow;
        g_autoStart = AutoStart{};
        if (!ours) {
            // Beside a server it did not start, it watches that server, unless a
            // crash watch does, which would tell the same spell a second time.
            if (CrashWatchRoleTaken())
                ForgetServerResponse();
            else
                LookAtServerResponse();
            return false;
        }
        EndAfterAutoStart();
        return true;
    }
    ForgetServerResponse();
    if (g_autoStart.makingOwedRestart) return false;
    // Nothing is decided on the file while the server's program runs without
    // its window (starting, ours still coming, or closing and yet to mark how):
    // every launch rests on two reads taken after it has gone.
    if (FaxServerProgramRuns()) {
        g_autoStart.read.valid = false;
        SayOnce(&g_autoStart.program, LogMessage::ProgramWithoutWindow);
        return true;
    }
    EndSpell(&g_autoStart.program);
    g_autoStart.awaitingWindow = false;
    switch (DecideAutoStart(now)) {
    case AutoStartVerdict::Wait:
        return true;
    case AutoStartVerdict::MakeOwedRestart:
        WriteRestartLog(LogMessage::ResumingOwedRestart);
        g_autoStart.makingOwedRestart = true;
        return false;
    case AutoStartVerdict::Launch:
        break;
    }
    if (!LaunchAttemptDue(&g_autoStart.retry)) return true;
    const LaunchResult result = StartFaxServer(kServerBareName);
    if (result == LaunchResult::Held) return true;
    if (result == LaunchResult::ProgramRuns) {
        SayOnce(&g_autoStart.program, LogMessage::ProgramWithoutWindow);
        return true;
    }
    EndSpell(&g_autoStart.program);
    if (result == LaunchResult::Failed) {
        if (FirstInSpell(&g_autoStart.failure)) {
            WriteRestartLog(LogMessage::LaunchFailedRetrying);
            ShowStatusLine(kLaunchPendingStatus);
        }
        ArmLaunchRetry(&g_autoStart.retry);
        return true;
    }
    g_autoStart = AutoStart{};
    g_autoStart.awaitingWindow = true;
    PauseAnswering(kLaunchSettleMs);
    if (WaitForServerWindow()) EndAfterAutoStart();
    return true;
}

void ShowClock(const LocalTime& now) {
    char text[16];
    FormatText(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    ShowClockLine(text);
}

// What an improper close-down is judged on, once the server's window has gone:
// the published handle (non-zero: it said it runs) and its close-down mark.
struct CrashInputs {
    int32_t handle;
    int32_t validCloseDown;
};

// An improper close-down found by the check before, to be found again on the
// same inputs, with the server's program in the same state, before anything
// is done about it.
struct PendingCrash {
    bool found;
    CrashInputs inputs;
    bool programRan;  // the server's program ran without its window when it was found
};
PendingCrash g_pendingCrash = {false, {0, 0}, false};

// One outage, one restart: its keys and lines are written once, however many
// launches it takes, and a failed launch is said once, until one starts the
// program or the server is back by other means.
struct CrashRestart {
    bool underWay;  // keys and lines written, no launch has started the program yet
    SaidOnce failure;
};
CrashRestart g_crashRestart = {false, {false}};

// The server's program running without its window, said until the program
// has ended or its window has come.
SaidOnce g_crashProgram = {false};

void NothingToRestart() {
    g_pendingCrash.found = false;
    g_crashRestart = CrashRestart{false, {false}};
    g_tickCounter = 0;
    g_crashCheckCounter = 0;
}

// True on the second of two checks in a row that found the same improper
// close-down: one read can catch a server half-way through writing its keys.
bool FoundAgain(const CrashInputs& inputs, bool programRan) {
    const bool again = g_pendingCrash.found && g_pendingCrash.inputs.handle == inputs.handle &&
                       g_pendingCrash.inputs.validCloseDown == inputs.validCloseDown &&
                       g_pendingCrash.programRan == programRan;
    g_pendingCrash = PendingCrash{true, inputs, programRan};
    return again;
}

// An owed restart whose backup monitor has gone (Windows restarted, or it was
// ended) is brought back: a backup monitor of our own does the rest. Said
// once for each owed restart; a backup monitor that cannot be started is
// said once for each spell of failures, and tried again at each check.
char g_resumedFor[kCapRestartDue] = "";
SaidOnce g_resumeFailure = {false};

void ResumeOwedRestart(const DataFileRead& read, const LocalTime& now) {
    char record[kCapRestartDue];
    if (!IsRestartOwed(read, now, record, sizeof record)) {
        EndSpell(&g_resumeFailure);
        return;
    }
    if (ServerStartsHeld() || ServerStartRoleTaken()) return;
    if (std::strcmp(record, g_resumedFor) != 0) {
        WriteRestartLog(LogMessage::ResumingOwedRestart);
        EndSpell(&g_resumeFailure);
    }
    CopyText(g_resumedFor, sizeof g_resumedFor, record);
    if (StartBackupMonitor())
        EndSpell(&g_resumeFailure);
    else
        SayOnce(&g_resumeFailure, LogMessage::ResumeFailedRetrying);
}

// The server is back while a restart this watch resumed was owed: whoever
// started it, that restart is settled. Its record would otherwise stand, and
// be taken for a later week's should the server get the same window number
// again (numbers repeat, likeliest across reboots). A backup monitor that
// runs settles it itself.
void SettleResumedRestart() {
    if (g_resumedFor[0] == '\0') return;
    if (!ServerStartRoleTaken()) RemoveSettledRecord();
    g_resumedFor[0] = '\0';
    EndSpell(&g_resumeFailure);
}

void RunCrashCheck(const LocalTime& now) {
    // The window first: a server that marks its proper close-down and then
    // closes its window is read after both.
    if (ProbeFaxServer()) {
        EndSpell(&g_crashProgram);
        NothingToRestart();
        LookAtServerResponse();
        SettleResumedRestart();
        return;
    }
    ForgetServerResponse();
    // The process list before the file: a server marks its proper close-down
    // as its program ends, after its window has gone, and a mark read while
    // the program still ran says nothing of how it ended.
    const bool programRuns = FaxServerProgramRuns();
    // A busy file says nothing of the server: look again on the next tick,
    // the counters kept, and start afresh on the two finds.
    DataFileRead read;
    if (!ReadDataFileToDecide(&read)) {
        g_pendingCrash.found = false;
        return;
    }
    const CrashInputs inputs = {GetServerWindowHandle(read),
                                ReadDataInt(read, kSectionFaxServerMain, kKeyValidCloseDown, 0)};
    // A proper close-down is no crash; it may owe a restart all the same.
    if (inputs.validCloseDown != 0) ResumeOwedRestart(read, now);
    if (inputs.handle == 0 || inputs.validCloseDown != 0) {
        NothingToRestart();
        return;
    }
    // Found once: the counters stay, so the check comes again on the next tick.
    if (!FoundAgain(inputs, programRuns)) return;
    if (programRuns) {
        // The program outlives its window while it closes down, and one on another
        // desktop shows us no window at all: nothing to restart while it runs.
        SayOnce(&g_crashProgram, LogMessage::ProgramWithoutWindow);
        NothingToRestart();
        return;
    }
    switch (CheckLaunchGate()) {
    case LaunchGate::Held:
        // Found while the session ends: the check comes again once it goes on.
        return;
    case LaunchGate::ProgramRuns:
        // Started since the look above: its window may yet come.
        NothingToRestart();
        return;
    case LaunchGate::Open:
        break;
    }
    EndSpell(&g_crashProgram);
    g_pendingCrash.found = false;
    if (!g_crashRestart.underWay) {
        WriteDataString(kSectionSafetyStart, kKeyRestarted, "1");
        FlushDataFile();
        WriteRestartLog(LogMessage::ImproperCloseDown);
        WriteRestartLog(LogMessage::RestartingAfterCrash);
        g_crashRestart.underWay = true;
    }
    const LaunchResult result = LaunchFullPathThroughOpenGate();
    // The crash-check counter stays, so the next check comes after the warm-up
    // alone; a launch that failed is tried again then, with no wait for a
    // window that cannot come.
    g_tickCounter = 0;
    if (result == LaunchResult::Failed) {
        SayOnce(&g_crashRestart.failure, LogMessage::LaunchFailedRetrying);
        return;
    }
    g_crashRestart = CrashRestart{false, {false}};
    if (ProbeFaxServer()) return;
    if (WaitForServerWindow())
        WriteRestartLog(LogMessage::ServerRestarted);
}
}  // namespace

void OnServerStartedByHand() {
    // Its window may take a while: a crash found before is no crash now, and
    // the warm-up gives the new server time to show itself.
    g_pendingCrash.found = false;
    g_crashRestart = CrashRestart{false, {false}};
    EndSpell(&g_crashProgram);
    ForgetServerResponse();
    g_tickCounter = 0;
}

void ResetSupervisionCounters() {
    g_tickCounter = -1;
    g_crashCheckCounter = 0;
    g_pendingCrash = PendingCrash{false, {0, 0}, false};
    g_crashRestart = CrashRestart{false, {false}};
    EndSpell(&g_crashProgram);
    g_autoStart = AutoStart{};
    g_resumedFor[0] = '\0';
    EndSpell(&g_resumeFailure);
    ForgetServerResponse();
}

void OnSupervisionTick() {
    const LocalTime now = ReadLocalTime();
    const LocalTime universalNow = ReadUniversalTime();
    if (g_runMode == RunMode::AutoServerStart && StartServerIfAbsent(now)) {
        ForgetScheduleRead();
        return;
    }

    ShowClock(now);

    const bool permanent = g_runMode == RunMode::PermanentMonitor;
    if (g_tickCounter < kWarmUpTicks) {
        ++g_tickCounter;
        if (permanent) {
            if (ServerResponseInDoubt()) LookAtServerResponse();
            return;
        }
    } else if (permanent) {
        if (++g_crashCheckCounter < kCrashCheckInterval) {
            if (ServerResponseInDoubt()) LookAtServerResponse();
            return;
        }
        RunCrashCheck(now);
        return;
    }
    CheckScheduledRestart(now, universalNow, g_tickCounter >= kWarmUpTicks);
}
