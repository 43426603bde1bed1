// The supervision tick: one function per run mode. Its waits pause the one
// thread but answer the system meanwhile; no second tick comes inside one.
#include "supervision/tick.h"

#include <cstring>

#include "base/environment.h"
#include "base/format.h"
#include "base/text.h"
#include "files/data_file.h"
#include "files/data_file_read.h"
#include "files/data_file_write.h"
#include "files/log_messages.h"
#include "supervision/fax_server.h"
#include "supervision/front_end.h"
#include "supervision/handle_lookup.h"
#include "supervision/other_copies.h"
#include "supervision/owed_restart.h"
#include "supervision/record_writer.h"
#include "supervision/run_mode.h"
#include "supervision/scheduled_restart.h"
#include "supervision/server_program.h"
#include "supervision/server_response.h"
#include "supervision/session.h"
#include "supervision/update_signal.h"

CrashVerdict JudgeCrash(const CrashInputs& inputs, bool foundAgain, ServerProgramPlace program) {
    // A proper close-down is no crash, and a server that never said it runs
    // left nothing to restart.
    if (inputs.handle == 0 || inputs.validCloseDown != 0) return CrashVerdict::NothingToRestart;
    if (!foundAgain) return CrashVerdict::LookAgain;
    // The program outlives its window while it closes down, and one in
    // another session shows us no window at all: nothing to restart while it
    // runs, and only the first is for a person to look at.
    if (program == ServerProgramPlace::OtherSessionOnly) return CrashVerdict::ProgramInAnotherSession;
    if (program == ServerProgramPlace::ThisSession) return CrashVerdict::ProgramWithoutWindow;
    return CrashVerdict::Restart;
}

bool LeaveCrashToItsSession(ServerProgramPlace lastSeen, uint32_t waitedMs) {
    return lastSeen == ServerProgramPlace::OtherSessionOnly && waitedMs < kItsSessionFirstMs;
}

AutoStartVerdict JudgeAutoStartRead(const AutoStartRead& before, const AutoStartRead& current, bool restartOwed) {
    const bool agrees = before.valid && current.valid && before.validCloseDown == current.validCloseDown &&
                        SameScheduleKeys(before.keys, current.keys);
    if (!agrees) return AutoStartVerdict::Wait;
    // A server that closed down properly and is owed a restart (Windows
    // restarted during its backup) is restarted at its moment, never at
    // log-on into the backup.
    if (current.validCloseDown != 0 && restartOwed) return AutoStartVerdict::MakeOwedRestart;
    return AutoStartVerdict::Launch;
}

namespace {
// Owned by the tick and the checks it calls: the warm-up and the crash
// check's cadence, for the whole run, and whether a step (a tick, or Restart
// now, which marks its own here) is under way.
struct TickCounters {
    int32_t warmUp = -1;        // -1 at start, climbs to 10
    int32_t sinceCrashCheck = 0;  // crash watch ticks since the warm-up
    bool stepUnderWay = false;    // a tick or Restart now, whose waits answer messages
};
TickCounters g_ticks;

const uint32_t kLaunchSettleMs = 2000;
const int kWindowProbes = 101;
const uint32_t kProbePauseMs = 100;

// Probes up to 101 times, pausing after each miss (after the last one too).
// A session that ends meanwhile ends the wait.
bool WaitForServerWindow() {
    for (int i = 0; i < kWindowProbes && !SessionHasEnded(); ++i) {
        if (ProbeFaxServer()) return true;
        PauseAnswering(kProbePauseMs);
    }
    return false;
}

void ShowClock(const LocalTime& now) {
    char text[16];
    FormatText(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    ShowClockLine(text);
}

// ---- the auto start

// Owned by AutoStartTick and its steps. Failed launches: the next attempt
// comes a few ticks later, with no wait for a window that cannot come, and
// the spell is said once. A launch that started the program ends the run once
// its window comes, however late; meanwhile the program running is no reason
// to launch.
struct AutoStart {
    LaunchRetry retry;
    SaidOnce failure;     // until a launch starts the program
    bool awaitingWindow;  // our launch started the program; its window has not come
    AutoStartRead read;   // the last read, for the next to agree with
    bool makingOwedRestart;  // the file owes a restart: made at its moment, as a backup monitor makes it
};
AutoStart g_autoStart = {};

// Reads the file, and judges on it with the read before.
AutoStartVerdict DecideOnFile(const LocalTime& now) {
    DataFileRead read;
    if (!ReadDataFileToDecide(&read)) {
        g_autoStart.read = {};
        return AutoStartVerdict::Wait;
    }
    AutoStartRead current = {true, ReadDataInt(read, kSectionFaxServerMain, kKeyValidCloseDown, 0), {}};
    ReadScheduleKeys(read, &current.keys);
    char record[kCapRestartDue];
    const bool owed = current.validCloseDown != 0 && IsRestartOwed(read, now, record, sizeof record);
    const AutoStartVerdict verdict = JudgeAutoStartRead(g_autoStart.read, current, owed);
    g_autoStart.read = current;
    return verdict;
}

void EndAfterAutoStart() {
    WriteRestartLog(LogMessage::ServerStarted);
    StopSupervisionTimer();
    WriteRestartLog(LogMessage::ClosingDown);
    HideStatusDialog();
    EndMessageLoop(kExitServerStarted);
}

// Beside a server it did not start, the auto start watches that server,
// unless a crash watch does, which would tell the same spell a second time.
void WatchServerNotOurs() {
    if (CrashWatchRoleTaken())
        ForgetServerResponse();
    else
        LookAtServerResponse();
}

// A launch attempt and what it came to. One that started the program waits
// for its window, answering meanwhile.
void LaunchForAutoStart() {
    if (!LaunchAttemptDue(&g_autoStart.retry)) return;
    const LaunchResult result = StartFaxServer(kServerBareName);
    switch (result) {
    case LaunchResult::Held:
        return;
    case LaunchResult::ProgramRuns:
        SayProgramWithoutWindow();
        return;
    case LaunchResult::Failed:
        EndProgramWithoutWindow();
        if (FirstInSpell(&g_autoStart.failure)) {
            WriteRestartLog(LogMessage::LaunchFailedRetrying);
            ShowStatusLine(kLaunchPendingStatus);
        }
        ArmLaunchRetry(&g_autoStart.retry);
        return;
    case LaunchResult::Started:
        break;
    }
    EndProgramWithoutWindow();
    g_autoStart = {};
    g_autoStart.awaitingWindow = true;
    PauseAnswering(kLaunchSettleMs);
    if (WaitForServerWindow()) EndAfterAutoStart();
}

enum class AutoStartOutcome { TickOver, OnToScheduledRestart };

AutoStartOutcome StartServerIfAbsent(const LocalTime& now) {
    if (ProbeFaxServer()) {
        const bool ours = g_autoStart.awaitingWindow;
        g_autoStart = {};
        EndProgramWithoutWindow();
        if (ours) {
            EndAfterAutoStart();
            return AutoStartOutcome::TickOver;
        }
        WatchServerNotOurs();
        return AutoStartOutcome::OnToScheduledRestart;
    }
    ForgetServerResponse();
    if (g_autoStart.makingOwedRestart) return AutoStartOutcome::OnToScheduledRestart;
    // Nothing is decided on the file while the server's program runs without
    // its window (starting, ours still coming, or closing and yet to mark how):
    // every launch rests on two reads taken after it has gone.
    if (FaxServerProgramRuns()) {
        g_autoStart.read = {};
        SayProgramWithoutWindow();
        return AutoStartOutcome::TickOver;
    }
    EndProgramWithoutWindow();
    g_autoStart.awaitingWindow = false;
    switch (DecideOnFile(now)) {
    case AutoStartVerdict::Wait:
        break;
    case AutoStartVerdict::MakeOwedRestart:
        WriteRestartLog(LogMessage::ResumingOwedRestart);
        g_autoStart.makingOwedRestart = true;
        return AutoStartOutcome::OnToScheduledRestart;
    case AutoStartVerdict::Launch:
        LaunchForAutoStart();
        break;
    }
    return AutoStartOutcome::TickOver;
}

// ---- the crash watch

// An improper close-down found by the check before, to be found again on the
// same inputs, with the server's program in the same state, before anything
// is done about it.
struct PendingCrash {
    bool found;
    CrashInputs inputs;
    ServerProgramPlace program;  // where the server's program ran without its window when it was found
};

// One outage, one restart: its keys and lines are written once, however many
// launches it takes, and a failed launch is said once, until one starts the
// program or the server is back by other means.
struct CrashRestart {
    bool underWay;  // keys and lines written, no launch has started the program yet
    SaidOnce failure;
};

// Where the server was last seen (its window here, its program here or in
// another session only), said once for each spell of another session; and
// since when a crash of a server seen elsewhere has waited for its own
// session's crash watch.
struct Sighting {
    ServerProgramPlace last;
    SaidOnce elsewhere;
    bool waiting;
    uint32_t since;
};

// An owed restart whose backup monitor has gone, brought back: said once for
// each owed restart; a backup monitor that cannot be started is said once
// for each spell of failures.
struct ResumedRestart {
    char record[kCapRestartDue];  // "" while none is resumed
    SaidOnce failure;
};

// Owned by RunCrashCheck and its steps (and by OnServerStartedByHand, which
// stands in for a check that found the server back).
struct CrashWatch {
    PendingCrash pending;
    CrashRestart restart;
    ResumedRestart resumed;
    Sighting sighting;
};
CrashWatch g_crashWatch = {};

void NothingToRestart() {
    g_crashWatch.pending = {};
    g_crashWatch.restart = {};
    g_crashWatch.sighting.waiting = false;
    g_ticks.warmUp = 0;
    g_ticks.sinceCrashCheck = 0;
}

// True on the second of two checks in a row that found the same improper
// close-down: one read can catch a server half-way through writing its keys.
bool FoundAgain(const CrashInputs& inputs, ServerProgramPlace program) {
    const PendingCrash& before = g_crashWatch.pending;
    const bool again = before.found && before.inputs.handle == inputs.handle &&
                       before.inputs.validCloseDown == inputs.validCloseDown && before.program == program;
    g_crashWatch.pending = {true, inputs, program};
    return again;
}

// An owed restart whose backup monitor has gone (Windows restarted, or it was
// ended) is brought back: a backup monitor of our own does the rest, and is
// tried again at each check.
void ResumeOwedRestart(const DataFileRead& read, const LocalTime& now) {
    ResumedRestart& resumed = g_crashWatch.resumed;
    char record[kCapRestartDue];
    if (!IsRestartOwed(read, now, record, sizeof record)) {
        EndSpell(&resumed.failure);
        return;
    }
    if (ServerStartsHeld() || ServerStartRoleTaken()) return;
    // Another user's record is resumed by that user's own crash watch, in
    // their session: a backup monitor started here would end with this
    // session, and so would the server it starts.
    char recordedBy[kCapRestartDueBy];
    ReadDataString(read, kSectionAutoClose, kKeyRestartDueBy, "", recordedBy, sizeof recordedBy);
    char sid[kCapRestartDueBy] = "";
    if (!ReadThisUserSid(sid, sizeof sid)) sid[0] = '\0';
    if (!MayResumeRecord(recordedBy, sid)) return;
    if (std::strcmp(record, resumed.record) != 0) {
        WriteRestartLog(LogMessage::ResumingOwedRestart);
        EndSpell(&resumed.failure);
    }
    CopyText(resumed.record, sizeof resumed.record, record);
    if (StartBackupMonitor())
        EndSpell(&resumed.failure);
    else
        SayOnce(&resumed.failure, LogMessage::ResumeFailedRetrying);
}

// The server is back while a restart this watch resumed was owed: whoever
// started it, that restart is settled. Its record would otherwise stand, and
// be taken for a later week's should the server get the same window number
// again (numbers repeat, likeliest across reboots). A backup monitor that
// runs settles it itself.
void SettleResumedRestart() {
    if (g_crashWatch.resumed.record[0] == '\0') return;
    // A removal a read did not show is made again at the next check.
    if (!ServerStartRoleTaken() && !RemoveSettledRecord()) return;
    g_crashWatch.resumed = {};
}

// The restart after a crash, through the open gate: its mark and lines once
// per outage, then the launch and, once it started the program, the wait for
// the window. The mark is written on the bytes of the check's read, and no
// launch is made before it stands (a file without even its folder has
// nothing to mark): the check comes again after the warm-up.
void RestartAfterCrash(DataFileRead* read) {
    EndProgramWithoutWindow();
    g_crashWatch.pending = {};
    // The crash-check counter stays, so the next check comes after the warm-up
    // alone; a launch that failed is tried again then, with no wait for a
    // window that cannot come.
    g_ticks.warmUp = 0;
    if (!g_crashWatch.restart.underWay) {
        DataWrite mark = {};
        AddKeyToWrite(&mark, kSectionSafetyStart, kKeyRestarted, "1");
        const DataWriteResult written = MakeDataWrite(mark, read);
        if (written != DataWriteResult::Written && written != DataWriteResult::NoFolder) return;
        NoteDataWriteHeld();
        FlushDataFile();
        WriteRestartLog(LogMessage::ImproperCloseDown);
        WriteRestartLog(LogMessage::RestartingAfterCrash);
        g_crashWatch.restart.underWay = true;
    }
    const LaunchResult result = LaunchFullPathThroughOpenGate();
    if (result == LaunchResult::Failed) {
        SayOnce(&g_crashWatch.restart.failure, LogMessage::LaunchFailedRetrying);
        return;
    }
    g_crashWatch.restart = {};
    if (ProbeFaxServer()) return;
    if (WaitForServerWindow()) WriteRestartLog(LogMessage::ServerRestarted);
}

void RunCrashCheck(const LocalTime& now) {
    // The window first: a server that marks its proper close-down and then
    // closes its window is read after both.
    if (ProbeFaxServer()) {
        EndProgramWithoutWindow();
        EndSpell(&g_crashWatch.sighting.elsewhere);
        g_crashWatch.sighting.last = ServerProgramPlace::ThisSession;
        NothingToRestart();
        LookAtServerResponse();
        SettleResumedRestart();
        return;
    }
    ForgetServerResponse();
    // The process list before the file: a server marks its proper close-down
    // as its program ends, after its window has gone, and a mark read while
    // the program still ran says nothing of how it ended.
    const ServerProgramPlace program = FindFaxServerProgram();
    // A busy file says nothing of the server: look again on the next tick,
    // the counters kept, and start afresh on the two finds.
    DataFileRead read;
    if (!ReadDataFileToDecide(&read)) {
        g_crashWatch.pending = {};
        return;
    }
    const CrashInputs inputs = {GetServerWindowHandle(read),
                                ReadDataInt(read, kSectionFaxServerMain, kKeyValidCloseDown, 0)};
    // A proper close-down may owe a restart all the same.
    if (inputs.validCloseDown != 0) ResumeOwedRestart(read, now);
    // Found once: the counters stay, so the check comes again on the next tick.
    if (program != ServerProgramPlace::OtherSessionOnly) EndSpell(&g_crashWatch.sighting.elsewhere);
    if (program != ServerProgramPlace::None) g_crashWatch.sighting.last = program;
    switch (JudgeCrash(inputs, FoundAgain(inputs, program), program)) {
    case CrashVerdict::LookAgain:
        return;
    case CrashVerdict::NothingToRestart:
        NothingToRestart();
        return;
    case CrashVerdict::ProgramWithoutWindow:
        SayProgramWithoutWindow();
        NothingToRestart();
        return;
    case CrashVerdict::ProgramInAnotherSession:
        // Its own session's programs watch it; the launch gate keeps a
        // second one from starting here.
        EndProgramWithoutWindow();
        SayOnce(&g_crashWatch.sighting.elsewhere, LogMessage::ServerInAnotherSession);
        NothingToRestart();
        return;
    case CrashVerdict::Restart:
        break;
    }
    // Last seen in another session: a restart here would end with this
    // session, and could race that session's own.
    Sighting& sighting = g_crashWatch.sighting;
    const uint32_t nowMs = ReadTickCountMs();
    if (!sighting.waiting) sighting = {sighting.last, sighting.elsewhere, true, nowMs};
    if (LeaveCrashToItsSession(sighting.last, nowMs - sighting.since)) {
        // Looked at again at the crash check's cadence, the find kept.
        g_ticks.sinceCrashCheck = 0;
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
        sighting = {};
        RestartAfterCrash(&read);
        return;
    }
}

// ---- one tick for each run mode

void LookAgainIfInDoubt() {
    if (ServerResponseInDoubt()) LookAtServerResponse();
}

void CrashWatchTick(const LocalTime& now) {
    ShowClock(now);
    if (g_ticks.warmUp < kWarmUpTicks) {
        ++g_ticks.warmUp;
        LookAgainIfInDoubt();
        return;
    }
    if (++g_ticks.sinceCrashCheck < kCrashCheckInterval) {
        LookAgainIfInDoubt();
        return;
    }
    RunCrashCheck(now);
}

// Nothing is due before the warm-up has passed.
void BackupMonitorTick(const LocalTime& now, const LocalTime& universalNow) {
    ShowClock(now);
    if (g_ticks.warmUp < kWarmUpTicks) ++g_ticks.warmUp;
    CheckScheduledRestart(now, universalNow, g_ticks.warmUp >= kWarmUpTicks);
}

// Until the server runs, the auto start alone; beside a running server, or
// while it makes an owed restart, it goes on as a backup monitor.
void AutoStartTick(const LocalTime& now, const LocalTime& universalNow) {
    if (StartServerIfAbsent(now) == AutoStartOutcome::TickOver) {
        ForgetScheduleRead();
        return;
    }
    BackupMonitorTick(now, universalNow);
}
}  // namespace

void OnSupervisionTick() {
    // Never inside another step's wait, nor once the session has ended.
    if (g_ticks.stepUnderWay || SessionHasEnded()) return;
    BeginSupervisionStep();
    // First, in every run mode: an installer waiting to replace the program.
    // Inside the step, so that a close sent meanwhile is put off, not taken.
    // The longest wait of a step (a launch's, some 12 s) ends well within the
    // minute an installer waits, so a look here, once a tick, is enough.
    if (CloseForUpdateIfAsked()) {
        EndSupervisionStep();
        return;
    }
    const LocalTime now = ReadLocalTime();
    switch (g_runMode) {
    case RunMode::PermanentMonitor:
        CrashWatchTick(now);
        break;
    case RunMode::BackupMonitor:
        BackupMonitorTick(now, ReadUniversalTime());
        break;
    case RunMode::AutoServerStart:
        AutoStartTick(now, ReadUniversalTime());
        break;
    }
    EndSupervisionStep();
}

bool SupervisionStepUnderWay() { return g_ticks.stepUnderWay; }

void BeginSupervisionStep() { g_ticks.stepUnderWay = true; }

void EndSupervisionStep() { g_ticks.stepUnderWay = false; }

void OnServerStartedByHand() {
    // Its window may take a while: a crash found before is no crash now, and
    // the warm-up gives the new server time to show itself.
    g_crashWatch.pending = {};
    g_crashWatch.restart = {};
    EndProgramWithoutWindow();
    ForgetServerResponse();
    g_ticks.warmUp = 0;
}

void ResetSupervision() {
    g_ticks = {};
    g_autoStart = {};
    g_crashWatch = {};
    EndProgramWithoutWindow();
    ForgetServerResponse();
    ResetScheduledRestart();
    ResetSession();
    ResetDataFileReads();
    ResetDataFileWrites();
    ForgetOwnLaunch();
}
