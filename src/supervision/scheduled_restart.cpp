// Scheduled restart: the keys are read afresh on every tick; the tick before's
// are kept only to confirm a decision.
#include "supervision/scheduled_restart.h"

#include "base/format.h"
#include "base/text.h"
#include "files/data_file.h"
#include "files/data_file_read.h"
#include "files/data_file_write.h"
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
// a backup, or still running without its window), or whose marks could not
// be written yet, is tried again every few ticks until a launch starts it.
struct PendingLaunch {
    bool pending;
    LaunchRetry retry;
    char day[5];  // the restart day, for LASTSTART once the server's window is there
    char startTime[16];  // STARTUPDONE: the time of the first attempt
    bool marksWritten;   // STARTUPDONE and AUTOSTARTOCCURED, written before any launch
    bool attempted;      // a launch was made: only the first one's failure is said
};

// Our launch started the program. The keys that say the restart was made
// wait for its window, so that they never race its start-up writes; the run
// ends once a read shows them.
struct AfterLaunch {
    bool waiting;
    LocalTime at;                 // when the launch was made: LASTSTARTDATE
    int32_t ticksWithoutProgram;  // neither window nor program: the launch came to nothing
    bool written;                 // the keys were written; the next read is to show them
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
    AfterLaunch after;
    LastDue lastDue;
    WaitBegan waitBegan;
    EarlierRead earlierRead;
    bool keysWhole;  // the last read held the close time and the period
};
ScheduledRestart g_restart = {};

const char kOverdueFileStatus[] = "Restart overdue - waiting for the data file...";
const char kOverdueProgramStatus[] = "Restart overdue - Velmora's program still runs...";

// A launched program shows in the process list within a second or so; one
// seen neither with its window nor without it for this many ticks has ended.
const int32_t kLaunchShowsTicks = 3;

void AbortCheck(LogMessage line) {
    // Nothing is owed without a close time and a period.
    RemoveOwedRecordNow(true);
    WriteRestartLog(line);
    CloseDownMainWindow();
}

// The server's window is there: the restart it was owed is not needed.
void EndWithServerRunning() {
    RemoveOwedRecordNow(true);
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

void ArmPendingLaunch() {
    g_restart.launch.pending = true;
    ArmLaunchRetry(&g_restart.launch.retry);
}

// What a launch came to. Only a failure of the first attempt is logged: a
// long backup must not fill the log. A launch that started the program waits
// for its window before the restart is recorded as made.
void AfterLaunchAttempt(LaunchResult result, const LocalTime& now) {
    const bool firstAttempt = !g_restart.launch.attempted;
    g_restart.launch.attempted = true;
    if (result == LaunchResult::Started) {
        g_restart.launch.pending = false;
        g_restart.after = {true, now, 0, false};
        return;
    }
    if (result == LaunchResult::ProgramRuns) {
        WaitForProgramToEnd();
    } else if (firstAttempt && result == LaunchResult::Failed) {
        WriteRestartLog(LogMessage::LaunchFailedRetrying);
        // Past the restart time the status line says why nothing has happened.
        ShowStatusLine(kLaunchPendingStatus);
    }
    ArmPendingLaunch();
}

// The keys the server reads at its start, written before the launch as it
// expects them, on the bytes of the read the decision rests on. No launch
// before they stand; a file without even its folder has nothing to mark.
bool WriteStartMarks(DataFileRead* read) {
    if (g_restart.launch.marksWritten) return true;
    DataWrite write = {};
    AddKeyToWrite(&write, kSectionAutoClose, kKeyStartupDone, g_restart.launch.startTime);
    AddKeyToWrite(&write, kSectionRacs, kKeyAutoStartOccured, "1");
    const DataWriteResult result = MakeDataWrite(write, read);
    if (result != DataWriteResult::Written && result != DataWriteResult::NoFolder) return false;
    NoteDataWriteHeld();
    g_restart.launch.marksWritten = true;
    return true;
}

// The marks, then the line and the launch.
void LaunchWithMarks(DataFileRead* read, const LocalTime& now, bool gateOpen) {
    if (!WriteStartMarks(read)) {
        ArmPendingLaunch();
        return;
    }
    if (!g_restart.launch.attempted) WriteRestartLog(LogMessage::RestartingAfterDelay);
    AfterLaunchAttempt(gateOpen ? LaunchFullPathThroughOpenGate() : StartFaxServerFullPath(), now);
}

void RestartServer(const LocalTime& now, const RestartSchedule& schedule, DataFileRead* read) {
    FormatText(g_restart.launch.startTime, sizeof g_restart.launch.startTime, "%02d:%02d:%02d", now.hour,
               now.minute, now.second);
    CopyText(g_restart.launch.day, sizeof g_restart.launch.day, schedule.day);
    LaunchWithMarks(read, now, true);
}

// True when the tick before read the same inputs; this read is remembered for the next tick.
bool AgreesWithTickBefore(const ScheduleKeys& keys) {
    const bool agrees = g_restart.earlierRead.valid && SameScheduleKeys(g_restart.earlierRead.keys, keys);
    g_restart.earlierRead.valid = true;
    g_restart.earlierRead.keys = keys;
    return agrees;
}

// What a later tick's read makes of the decision: whether the file could be
// read whole, and whether its keys are those the decision was taken on (a
// write may then follow it).
struct ReadOfDecision {
    bool readable;
    bool agreeing;
};
ReadOfDecision ReadAgainstDecision(DataFileRead* read, ScheduleKeys* keys) {
    if (!ReadDataFileToDecide(read)) return {false, false};
    ReadScheduleKeys(*read, keys);
    return {true, g_restart.earlierRead.valid && SameScheduleKeys(g_restart.earlierRead.keys, *keys)};
}

// A tick while the launch is pending: nothing else of the restart happens, so
// the keys keep the time of the first attempt and the status lines stand. A
// record not yet shown written is written first: a launch left pending must
// outlive a reboot.
void RetryPendingLaunch(const LocalTime& now) {
    if (!LaunchAttemptDue(&g_restart.launch.retry)) return;
    if (ProbeFaxServer()) {
        g_restart.launch.pending = false;
        EndWithServerRunning();
        return;
    }
    DataFileRead read;
    ScheduleKeys keys;
    const ReadOfDecision got = ReadAgainstDecision(&read, &keys);
    if (got.agreeing && g_restart.lastDue.known && !OwedRecordShown(g_restart.lastDue.owed))
        RecordOwedRestart(g_restart.lastDue.owed, keys, &read);
    // No launch beside a file held by another program (a backup may be
    // copying it), nor marks written on keys other than the decision's.
    if (!got.readable || (!g_restart.launch.marksWritten && !got.agreeing)) {
        ArmPendingLaunch();
        return;
    }
    LaunchWithMarks(&read, now, false);
}

// After our launch: the window, then the keys that say the restart was made,
// then the end once a read shows them. A launch that came to nothing is made
// again, as a failed one is.
void FinishAfterLaunch() {
    AfterLaunch& after = g_restart.after;
    if (!ProbeFaxServer()) {
        if (FaxServerProgramRuns()) {
            after.ticksWithoutProgram = 0;
            return;
        }
        if (++after.ticksWithoutProgram < kLaunchShowsTicks) return;
        after = {};
        ArmPendingLaunch();
        return;
    }
    DataFileRead read;
    if (!ReadDataFileToDecide(&read)) return;
    DataWrite write = {};
    char date[kLogDateCapacity];
    FormatLogDate(after.at.year, after.at.month, after.at.day, date);
    AddKeyToWrite(&write, kSectionAutoClose, kKeyLastStart, g_restart.launch.day);
    AddKeyToWrite(&write, kSectionAutoClose, kKeyLastStartDate, date);
    AddOwedRecordRemoval(&write);
    // A read cut short beside another writer would show the removals without
    // them: a second read, at once, must show them too.
    DataFileRead again;
    if (DataWriteShown(write, read) && ReadDataFileToDecide(&again) && DataWriteShown(write, again)) {
        NoteDataWriteHeld();
        NoteOwedRecordRemoved();
        after.waiting = false;
        CloseDownAfterStart();
        return;
    }
    if (after.written) NoteDataWriteLost();
    after.written = MakeDataWrite(write, &read) == DataWriteResult::Written;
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
bool ActOnDueRestart(const LocalTime& now, const OwedRestart& owed, const ScheduleKeys& keys, DataFileRead* read) {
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
    RecordOwedRestart(owed, keys, read);
    RestartServer(now, owed.schedule, read);
    // Pending now: the status line says so, and stands until the launch.
    return !g_restart.launch.pending && !g_restart.after.waiting;
}

// While the server's program runs without its window (closing, or starting)
// its file is its own: what its reads lack gives nothing up.
bool FileIsTheServers() { return !ProbeFaxServer() && FaxServerProgramRuns(); }

}  // namespace

void CheckScheduledRestart(const LocalTime& now, const LocalTime& universalNow, bool warmUpPassed) {
    if (g_restart.after.waiting) {
        FinishAfterLaunch();
        return;
    }
    if (g_restart.launch.pending) {
        RetryPendingLaunch(now);
        return;
    }
    if (!g_restart.waitBegan.known) g_restart.waitBegan = {true, now};
    // While a key may be missing (at the start, and since a read lacked one)
    // the server's program is looked for before the read: a read that lacks
    // a key gives nothing up unless the program had gone before it was taken,
    // and two such reads in a row decide.
    const bool programGoneBefore = !g_restart.keysWhole && !FileIsTheServers();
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
    const bool agreed = AgreesWithTickBefore(keys);
    NoteOwedRecordRead(keys, agreed);

    // An empty period counts as missing: restarting at once could land mid-backup.
    const bool closeTimeMissing = IsKeyMissing(keys.closeTime);
    g_restart.keysWhole = !closeTimeMissing && !IsKeyMissing(keys.period);
    if (!g_restart.keysWhole) {
        if (!programGoneBefore) {
            g_restart.earlierRead.valid = false;
            return;
        }
        if (agreed) AbortCheck(closeTimeMissing ? LogMessage::NoCloseTime : LogMessage::NoRestartPeriod);
        return;
    }
    const OwedRestart owed = WorkOutOwedRestart(keys, now, g_restart.waitBegan.at);
    g_restart.lastDue = {true, owed};
    if (agreed) RecordOwedRestart(owed, keys, &read);

    if (warmUpPassed && IsOwedRestartDue(owed, now, universalNow) && agreed &&
        !ActOnDueRestart(now, owed, keys, &read))
        return;
    ShowStatusLines(owed.due, keys.closedAt);
}

void ForgetScheduleRead() { g_restart.earlierRead.valid = false; }

namespace {
const uint32_t kSecondReadPauseMs = 100;
}  // namespace

void RecordOwedRestartBeforeSessionEnds() {
    // Only a backup monitor records; the others would read for nothing.
    if (g_runMode != RunMode::BackupMonitor || g_restart.launch.pending || g_restart.after.waiting) return;
    const LocalTime now = ReadLocalTime();
    if (!g_restart.waitBegan.known) g_restart.waitBegan = {true, now};
    DataFileRead read;
    ScheduleKeys keys;
    // No read of a tick to agree with (the file held until now, or the first
    // tick still to come): two reads now, a moment apart, stand for two ticks'.
    if (!g_restart.earlierRead.valid) {
        if (!ReadDataFileToDecide(&read)) return;
        ReadScheduleKeys(read, &keys);
        g_restart.earlierRead = {true, keys};
        PauseAnswering(kSecondReadPauseMs);
    }
    if (!ReadDataFileToDecide(&read)) return;
    ReadScheduleKeys(read, &keys);
    const bool agreed = SameScheduleKeys(g_restart.earlierRead.keys, keys);
    NoteOwedRecordRead(keys, agreed);
    if (!agreed || IsKeyMissing(keys.closeTime) || IsKeyMissing(keys.period)) return;
    RecordOwedRestart(WorkOutOwedRestart(keys, now, g_restart.waitBegan.at), keys, &read);
}

void ResetScheduledRestart() {
    g_restart = {};
    ResetOwedRestart();
}
