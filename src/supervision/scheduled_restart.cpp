// Scheduled restart: the keys are read afresh on every tick; the tick before's
// are kept only to confirm a decision.
#include "supervision/scheduled_restart.h"

#include "base/format.h"
#include "base/text.h"
#include "files/data_file.h"
#include "files/data_file_read.h"
#include "files/log_messages.h"
#include "files/restart_log.h"
#include "supervision/due_moment.h"
#include "supervision/fax_server.h"
#include "supervision/front_end.h"
#include "supervision/owed_restart.h"
#include "supervision/run_mode.h"
#include "supervision/server_program.h"
#include "supervision/session.h"

namespace {

// A restart whose launch did not start the server (the program held open by
// a backup, or still running without its window) is tried again every few
// ticks until it does.
struct PendingLaunch {
    bool pending;
    LaunchRetry retry;
    char day[5];  // the restart day, for LASTSTART once the launch starts the server
};

// The restart as the last read that gave one worked it out: a file busy past
// its due moment makes the restart late, and the status line says so.
struct LastDue {
    bool known;
    OwedRestart owed;
};

// When this process began to wait: the restart day counts from that day.
struct WaitBegan {
    bool known;
    LocalTime at;
};

// The keys of the tick before, when it read the file. A decision that acts is
// taken only when this tick's read agrees with it: a server that writes its
// keys one call at a time is never caught half-way.
struct EarlierRead {
    bool valid;
    ScheduleKeys keys;
};

// Owned by CheckScheduledRestart and the steps it calls; the tick forgets
// its earlier read on a tick that does not reach the check, and the
// session's end records from it.
struct ScheduledRestart {
    PendingLaunch launch;
    LastDue lastDue;
    WaitBegan waitBegan;
    EarlierRead earlierRead;
};
ScheduledRestart g_restart = {};

const char kOverdueFileStatus[] = "Restart overdue - waiting for the data file...";
const char kOverdueProgramStatus[] = "Restart overdue - Velmora's program still runs...";

void AbortCheck(LogMessage line) {
    // Nothing is owed without a close time and a period.
    RemoveOwedRecord();
    WriteRestartLog(line);
    CloseDownMainWindow();
}

// The server's window is there: the restart it was owed is not needed.
void EndWithServerRunning() {
    RemoveOwedRecord();
    HideStatusDialog();
    EndMessageLoop(kExitWithoutStart);
}

void CloseDownAfterStart() {
    StopSupervisionTimer();
    WriteRestartLog(LogMessage::ClosingDown);
    HideStatusDialog();
    EndMessageLoop(kExitServerStarted);
}

// A program that will not end is waited for, never taken for the server.
void WaitForProgramToEnd() {
    SayProgramWithoutWindow();
    ShowStatusLine(kOverdueProgramStatus);
}

// What a launch came to. Only a failure of the first attempt is logged: a
// long backup must not fill the log. The restart counts as made, and is
// recorded as made, only once a launch has started the program.
void AfterLaunch(LaunchResult result, const LocalTime& now, bool firstAttempt) {
    if (result == LaunchResult::Started) {
        g_restart.launch.pending = false;
        char date[kLogDateCapacity];
        FormatLogDate(now.year, now.month, now.day, date);
        WriteDataString(kSectionAutoClose, kKeyLastStart, g_restart.launch.day);
        WriteDataString(kSectionAutoClose, kKeyLastStartDate, date);
        RemoveOwedRecord();
        CloseDownAfterStart();
        return;
    }
    if (result == LaunchResult::ProgramRuns) {
        WaitForProgramToEnd();
    } else if (firstAttempt && result == LaunchResult::Failed) {
        WriteRestartLog(LogMessage::LaunchFailedRetrying);
        // Past the restart time the status line says why nothing has happened.
        ShowStatusLine(kLaunchPendingStatus);
    }
    g_restart.launch.pending = true;
    ArmLaunchRetry(&g_restart.launch.retry);
}

// The keys the server reads are written before the launch, as it expects them.
void RestartServer(const LocalTime& now, const RestartSchedule& schedule) {
    char startTime[16];
    FormatText(startTime, sizeof startTime, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    WriteDataString(kSectionAutoClose, kKeyStartupDone, startTime);
    WriteDataString(kSectionRacs, kKeyAutoStartOccured, "1");
    WriteRestartLog(LogMessage::RestartingAfterDelay);
    CopyText(g_restart.launch.day, sizeof g_restart.launch.day, schedule.day);
    AfterLaunch(LaunchFullPathThroughOpenGate(), now, true);
}

// A tick while the launch is pending: nothing else of the restart happens, so
// the keys keep the time of the first attempt and the status lines stand.
void RetryPendingLaunch(const LocalTime& now) {
    if (!LaunchAttemptDue(&g_restart.launch.retry)) return;
    if (ProbeFaxServer()) {
        g_restart.launch.pending = false;
        EndWithServerRunning();
        return;
    }
    AfterLaunch(StartFaxServerFullPath(), now, false);
}

// True when the tick before read the same inputs; this read is remembered for the next tick.
bool AgreesWithTickBefore(const ScheduleKeys& keys) {
    const bool agrees = g_restart.earlierRead.valid && SameScheduleKeys(g_restart.earlierRead.keys, keys);
    g_restart.earlierRead.valid = true;
    g_restart.earlierRead.keys = keys;
    return agrees;
}

void ShowStatusLines(const DueMoment& due, const char* closedAt) {
    char text[kCapClosedTimeShown + 64];
    FormatText(text, sizeof text, "Waiting to restart Velmora at %02d:%02d...", static_cast<int>(due.hour),
               static_cast<int>(due.minute));
    ShowStatusLine(text);
    FormatText(text, sizeof text, "Velmora was closed down at %s...", closedAt);
    ShowCloseDownLine(text);
}

// Due and agreed on: the server's window ends the wait, its program alone
// makes it wait on, and otherwise the restart is made. False when the status
// lines are not to be shown over what this said. The session and the process
// list are asked once each, in the order the gate asks them, with the window
// looked for in between.
bool ActOnDueRestart(const LocalTime& now, const OwedRestart& owed, const ScheduleKeys& keys) {
    // While the session ends: it waits, and comes on a later tick.
    if (ServerStartsHeld()) return true;
    if (ProbeFaxServer()) {
        EndWithServerRunning();
        return false;
    }
    // Still starting or still closing: no key is written for a restart that
    // cannot be made yet.
    if (FaxServerProgramRuns()) {
        WaitForProgramToEnd();
        return false;
    }
    EndProgramWithoutWindow();
    // Recorded before the launch at the latest: a launch left pending must
    // outlive a reboot too.
    RecordOwedRestart(owed, keys);
    RestartServer(now, owed.schedule);
    // Pending now: the status line says so, and stands until the launch.
    return !g_restart.launch.pending;
}

}  // namespace

void CheckScheduledRestart(const LocalTime& now, const LocalTime& universalNow, bool warmUpPassed) {
    if (g_restart.launch.pending) {
        RetryPendingLaunch(now);
        return;
    }
    if (!g_restart.waitBegan.known) g_restart.waitBegan = {true, now};
    // A file held by another program says nothing: neither abort nor restart.
    // The status lines stand, unless the restart is late because of it.
    DataFileRead read;
    if (!ReadDataFileToDecide(&read)) {
        g_restart.earlierRead.valid = false;
        if (warmUpPassed && g_restart.lastDue.known && IsOwedRestartDue(g_restart.lastDue.owed, now, universalNow))
            ShowStatusLine(kOverdueFileStatus);
        return;
    }
    ScheduleKeys keys;
    ReadScheduleKeys(read, &keys);
    NoteOwedRecordRead(keys);
    const bool agreed = AgreesWithTickBefore(keys);

    if (IsKeyMissing(keys.closeTime)) {
        if (agreed) AbortCheck(LogMessage::NoCloseTime);
        return;
    }
    // An empty period counts as missing: restarting at once could land mid-backup.
    if (IsKeyMissing(keys.period)) {
        if (agreed) AbortCheck(LogMessage::NoRestartPeriod);
        return;
    }
    const OwedRestart owed = WorkOutOwedRestart(keys, now, g_restart.waitBegan.at);
    g_restart.lastDue = {true, owed};
    if (agreed) RecordOwedRestart(owed, keys);

    if (warmUpPassed && IsOwedRestartDue(owed, now, universalNow) && agreed && !ActOnDueRestart(now, owed, keys))
        return;
    ShowStatusLines(owed.due, keys.closedAt);
}

void ForgetScheduleRead() { g_restart.earlierRead.valid = false; }

void RecordOwedRestartBeforeSessionEnds() {
    // Only a backup monitor records; the others would read for nothing.
    if (g_runMode != RunMode::BackupMonitor || !g_restart.earlierRead.valid || !g_restart.waitBegan.known || g_restart.launch.pending) return;
    DataFileRead read;
    if (!ReadDataFileToDecide(&read)) return;
    ScheduleKeys keys;
    ReadScheduleKeys(read, &keys);
    NoteOwedRecordRead(keys);
    if (!SameScheduleKeys(g_restart.earlierRead.keys, keys) || IsKeyMissing(keys.closeTime) || IsKeyMissing(keys.period))
        return;
    RecordOwedRestart(WorkOutOwedRestart(keys, ReadLocalTime(), g_restart.waitBegan.at), keys);
}

void ResetScheduledRestart() {
    g_restart = {};
    ResetOwedRestart();
}
