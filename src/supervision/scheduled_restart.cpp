// Scheduled restart: the keys are read afresh on every tick; the tick before's
// are kept only to confirm a decision.
#include "supervision/scheduled_restart.h"

#include <cstring>

#include "base/decimal.h"
#include "base/format.h"
#include "base/text.h"
#include "files/data_file.h"
#include "files/log_messages.h"
#include "resource.h"
#include "supervision/fax_server.h"
#include "supervision/owed_restart.h"
#include "supervision/run_mode.h"
#include "supervision/server_program.h"
#include "supervision/session.h"
#include "supervision/shell.h"

namespace {

struct DayNames {
    const char* upper;
    const char* mixed;
};
const DayNames kDayNames[7] = {{"SUN", "Sun"}, {"MON", "Mon"}, {"TUE", "Tue"},
                               {"WED", "Wed"}, {"THU", "Thu"}, {"FRI", "Fri"},
                               {"SAT", "Sat"}};

// Moves an upper-case day name on by some days; any other text stays as it is.
void AdvanceDay(char* day, size_t capacity, int32_t days) {
    for (int i = 0; i < 7; ++i) {
        if (std::strcmp(day, kDayNames[i].upper) == 0) {
            CopyText(day, capacity, kDayNames[(i + days % 7) % 7].upper);
            return;
        }
    }
}

// Floor division of a sum of up to three 32-bit terms by a positive divisor,
// term by term: 64-bit division would pull the C runtime's long-division
// helpers into the 32-bit program.
struct Split {
    int32_t whole, rest;  // rest in [0, divisor)
};
Split SplitSum(int32_t a, int32_t b, int32_t c, int32_t divisor) {
    const int32_t terms[3] = {a, b, c};
    Split split = {0, 0};
    for (int32_t term : terms) {
        int32_t rest = term % divisor;
        split.whole += term / divisor;
        if (rest < 0) {
            rest += divisor;
            --split.whole;
        }
        split.rest += rest;
    }
    split.whole += split.rest / divisor;
    split.rest %= divisor;
    return split;
}

int32_t Clamp32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A restart whose launch did not start the server (the program held open by
// a backup, or still running without its window) is tried again every few
// ticks until it does.
struct PendingLaunch {
    bool pending;
    int32_t ticks;  // since the last attempt
    char day[5];    // the restart day, for LASTSTART once the launch starts the server
};
PendingLaunch g_pendingLaunch = {false, 0, ""};

// The owed restart as this process knows it: the due moment of the last read
// that gave one, whether the data file holds a record of it, and the record
// this process wrote (never written twice, should the write not take).
struct OwedState {
    bool known;
    DueMoment due;
    bool recordInFile;
    char written[kMomentTextCapacity];
};
OwedState g_owed = {false, {0, 0, 0, 0, 0}, false, ""};

// The program without its window has been said, and is said again only after
// it has ended or its window has come.
bool g_programSaid = false;

const char kOverdueFileStatus[] = "Restart overdue - waiting for the data file...";
const char kOverdueProgramStatus[] = "Restart overdue - Velmora's program still runs...";

bool IsMissing(const char* text) { return text[0] == '\0' || std::strcmp(text, "NONE") == 0; }

void RemoveRecord() {
    if (!g_owed.recordInFile) return;
    RemoveDataKey(kSectionAutoClose, kKeyRestartDue);
    RemoveDataKey(kSectionAutoClose, kKeyRestartDueHwnd);
    g_owed.recordInFile = false;
}

void AbortCheck(LogMessage line) {
    // Nothing is owed without a close time and a period.
    RemoveRecord();
    WriteRestartLog(line);
    CloseDownMainWindow();
}

// The server's window is there: the restart it was owed is not needed.
void EndWithServerRunning() {
    RemoveRecord();
    EndStatusDialog();
    EndMessageLoop(kExitWithoutStart);
}

void CloseDownAfterStart() {
    StopSupervisionTimer();
    WriteRestartLog(LogMessage::ClosingDown);
    EndStatusDialog();
    EndMessageLoop(kExitServerStarted);
}

// A program that will not end is waited for, never taken for the server.
void WaitForProgramToEnd() {
    if (!g_programSaid) WriteRestartLog(LogMessage::ProgramWithoutWindow);
    g_programSaid = true;
    SetDialogText(IDC_STATUS_TEXT, kOverdueProgramStatus);
}

// Launches, or leaves the launch pending. Only a failure of the first attempt
// is logged: a long backup must not fill the log. The restart counts as made,
// and is recorded as made, only once a launch has started the program.
void LaunchOrRetryLater(const LocalTime& now, bool firstAttempt) {
    const LaunchResult result = StartFaxServerFullPath();
    if (result == LaunchResult::Started) {
        g_pendingLaunch.pending = false;
        char date[kDateTextCapacity];
        FormatDate(MomentOf(now), date);
        WriteDataString(kSectionAutoClose, kKeyLastStart, g_pendingLaunch.day);
        WriteDataString(kSectionAutoClose, kKeyLastStartDate, date);
        RemoveRecord();
        CloseDownAfterStart();
        return;
    }
    if (result == LaunchResult::ProgramRuns) {
        WaitForProgramToEnd();
    } else if (firstAttempt && result == LaunchResult::Failed) {
        WriteRestartLog(LogMessage::LaunchFailedRetrying);
        // Past the restart time the status line says why nothing has happened.
        SetDialogText(IDC_STATUS_TEXT, kLaunchPendingStatus);
    }
    g_pendingLaunch.pending = true;
    g_pendingLaunch.ticks = 0;
}

// The keys the server reads are written before the launch, as it expects them.
void RestartServer(const LocalTime& now, const RestartSchedule& schedule) {
    char startTime[16];
    FormatText(startTime, sizeof startTime, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    WriteDataString(kSectionAutoClose, kKeyStartupDone, startTime);
    WriteDataString(kSectionRacs, kKeyAutoStartOccured, "1");
    WriteRestartLog(LogMessage::RestartingAfterDelay);
    CopyText(g_pendingLaunch.day, sizeof g_pendingLaunch.day, schedule.day);
    LaunchOrRetryLater(now, true);
}

// A tick while the launch is pending: nothing else of the restart happens, so
// the keys keep the time of the first attempt and the status lines stand.
void RetryPendingLaunch(const LocalTime& now) {
    if (++g_pendingLaunch.ticks < kLaunchRetryTicks) return;
    g_pendingLaunch.ticks = 0;
    if (ProbeFaxServer()) {
        g_pendingLaunch.pending = false;
        EndWithServerRunning();
        return;
    }
    LaunchOrRetryLater(now, false);
}

// Every key the check rests on, from one read of the file.
struct ScheduleKeys {
    char closeDay[kCapLastClose];  // "" for "NONE"
    char closeTime[kCapLastCloseTime];
    char period[kCapRestartPeriod];
    char lastStart[kCapLastStart];
    char lastStartDate[kCapLastStartDate];
    char closedAt[kCapClosedTimeShown];  // as shown, "" when absent
    char record[kCapRestartDue];         // "" when none
    char recordHwnd[kCapRestartDueHwnd];
    char hwnd[kCapRestartDueHwnd];
};

void ReadScheduleKeys(const DataFileRead& read, ScheduleKeys* keys) {
    ReadDataString(read, kSectionAutoClose, kKeyLastClose, "NONE", keys->closeDay, sizeof keys->closeDay);
    if (std::strcmp(keys->closeDay, "NONE") == 0) keys->closeDay[0] = '\0';
    ReadDataString(read, kSectionAutoClose, kKeyLastCloseTime, "NONE", keys->closeTime,
                   sizeof keys->closeTime);
    ReadDataString(read, kSectionAutoClose, kKeyRestartPeriod, "NONE", keys->period, sizeof keys->period);
    ReadDataString(read, kSectionAutoClose, kKeyLastStart, "NONE", keys->lastStart, sizeof keys->lastStart);
    ReadDataString(read, kSectionAutoClose, kKeyLastStartDate, "NONE", keys->lastStartDate,
                   sizeof keys->lastStartDate);
    ReadDataString(read, kSectionAutoClose, kKeyLastCloseTime, "", keys->closedAt, sizeof keys->closedAt);
    ReadDataString(read, kSectionAutoClose, kKeyRestartDue, "", keys->record, sizeof keys->record);
    ReadDataString(read, kSectionAutoClose, kKeyRestartDueHwnd, "", keys->recordHwnd, sizeof keys->recordHwnd);
    ReadDataString(read, kSectionServer, kKeyHwnd, "", keys->hwnd, sizeof keys->hwnd);
}

// The keys of the tick before, when it read the file. A decision that acts is
// taken only when this tick's read agrees with it: a server that writes its
// keys one call at a time is never caught half-way.
struct EarlierRead {
    bool valid;
    ScheduleKeys keys;
};
EarlierRead g_earlierRead = {false, {}};

bool SameInputs(const ScheduleKeys& a, const ScheduleKeys& b) {
    return std::strcmp(a.closeDay, b.closeDay) == 0 && std::strcmp(a.closeTime, b.closeTime) == 0 &&
           std::strcmp(a.period, b.period) == 0 && std::strcmp(a.lastStart, b.lastStart) == 0 &&
           std::strcmp(a.lastStartDate, b.lastStartDate) == 0 && std::strcmp(a.record, b.record) == 0 &&
           std::strcmp(a.recordHwnd, b.recordHwnd) == 0 && std::strcmp(a.hwnd, b.hwnd) == 0;
}

// True when the tick before read the same inputs; this read is remembered for the next tick.
bool AgreesWithTickBefore(const ScheduleKeys& keys) {
    const bool agrees = g_earlierRead.valid && SameInputs(g_earlierRead.keys, keys);
    g_earlierRead.valid = true;
    g_earlierRead.keys = keys;
    return agrees;
}

// A day name alone comes round every week: a server that closes down on one
// weekday only would be restarted once and never again. The date pins it.
bool RestartMadeToday(const ScheduleKeys& keys, const LocalTime& now) {
    char today[4];
    GetDayName(today, now.dayOfWeek, 1);
    if (std::strcmp(keys.lastStart, today) != 0) return false;
    char date[kDateTextCapacity];
    FormatDate(MomentOf(now), date);
    return std::strcmp(keys.lastStartDate, date) == 0;
}

// What the keys make of the restart: when it is due, and whether a record of
// an earlier wait says so.
struct Owed {
    RestartSchedule schedule;
    DueMoment due;
    bool fromRecord;
    bool madeToday;  // today's restart was made: the next is a week away
};

// A record counts only while the server has not run since it was made: a
// server started by hand since then has published another handle, and its
// next close-down owes a restart of its own.
Owed WorkOutOwedRestart(const ScheduleKeys& keys, const LocalTime& now) {
    Owed owed;
    owed.schedule = ComputeRestartSchedule(keys.closeDay, keys.closeTime, keys.period);
    owed.due = ComputeDueMoment(now, owed.schedule);
    owed.madeToday = false;
    if (owed.due.year == now.year && owed.due.month == now.month && owed.due.day == now.day &&
        RestartMadeToday(keys, now)) {
        owed.due = AddDays(owed.due, 7);
        owed.madeToday = true;
    }
    DueMoment recorded;
    owed.fromRecord = ParseMoment(keys.record, &recorded) && std::strcmp(keys.recordHwnd, keys.hwnd) == 0 &&
                      IsOwedOccurrence(recorded, owed.due, owed.schedule);
    if (owed.fromRecord) owed.due = recorded;
    return owed;
}

// The due moment goes into the data file, so that a reboot, a crash or a kill
// of this program does not lose it. The handle first: a due moment without
// its handle is no record.
void RecordOwedRestart(const Owed& owed, const ScheduleKeys& keys) {
    if (owed.fromRecord || owed.madeToday || IsNeverDue(owed.due) || g_runMode != RunMode::BackupMonitor)
        return;
    char text[kMomentTextCapacity];
    FormatMoment(owed.due, text);
    DueMoment check;
    if (!ParseMoment(text, &check) || std::strcmp(text, g_owed.written) == 0) return;
    WriteDataString(kSectionAutoClose, kKeyRestartDueHwnd, keys.hwnd);
    WriteDataString(kSectionAutoClose, kKeyRestartDue, text);
    CopyText(g_owed.written, sizeof g_owed.written, text);
    g_owed.recordInFile = true;
}

void ShowStatusLines(const DueMoment& due, const char* closedAt) {
    char text[kCapClosedTimeShown + 64];
    FormatText(text, sizeof text, "Waiting to restart Velmora at %02d:%02d...", static_cast<int>(due.hour),
               static_cast<int>(due.minute));
    SetDialogText(IDC_STATUS_TEXT, text);
    FormatText(text, sizeof text, "Velmora was closed down at %s...", closedAt);
    SetDialogText(IDC_CLOSED_TEXT, text);
}

bool IsPast(const LocalTime& now, const DueMoment& due) { return CompareMoments(MomentOf(now), due) >= 0; }

}  // namespace

void GetDayName(char* dest, int dayOfWeek, int upperCase) {
    const DayNames& names = kDayNames[dayOfWeek];
    CopyText(dest, 4, upperCase ? names.upper : names.mixed);
}

ClockReading ParseClockReading(const char* text) {
    ClockReading reading = {ParseDecimal(text), 0};
    const char* colon = std::strchr(text, ':');
    if (colon != nullptr) reading.minutes = ParseDecimal(colon + 1);
    return reading;
}

RestartSchedule ComputeRestartSchedule(const char* closeDay, const char* closeTime,
                                       const char* restartPeriod) {
    const ClockReading close = ParseClockReading(closeTime);
    const ClockReading period = ParseClockReading(restartPeriod);
    RestartSchedule schedule;
    CopyText(schedule.day, sizeof schedule.day, closeDay);

    // 64-bit sums: the parsed values may sit at the 32-bit limits. A sum is
    // divided term by term, each term split into whole units and a rest.
    int64_t minute = static_cast<int64_t>(close.minutes) + period.minutes;
    int32_t carriedHours = 0;
    if (minute > 59) {
        const Split split = SplitSum(close.minutes, period.minutes, 0, 60);
        carriedHours = split.whole;
        minute = split.rest;
    }
    int64_t hour = static_cast<int64_t>(close.hours) + period.hours + carriedHours;
    // Without a close day the hour stays as it is: no clock reaches 24 or more,
    // so no restart is made on a day that cannot be known.
    if (hour >= 24 && schedule.day[0] != '\0') {
        const Split split = SplitSum(close.hours, period.hours, carriedHours, 24);
        AdvanceDay(schedule.day, sizeof schedule.day, split.whole);
        hour = split.rest;
    }
    schedule.hour = Clamp32(hour);
    schedule.minute = Clamp32(minute);
    return schedule;
}

void CheckScheduledRestart(const LocalTime& now, bool warmUpPassed) {
    if (g_pendingLaunch.pending) {
        RetryPendingLaunch(now);
        return;
    }
    // A file held by another program says nothing: neither abort nor restart.
    // The status lines stand, unless the restart is late because of it.
    DataFileRead read;
    if (!ReadDataFileToDecide(&read)) {
        g_earlierRead.valid = false;
        if (warmUpPassed && g_owed.known && IsPast(now, g_owed.due)) SetDialogText(IDC_STATUS_TEXT, kOverdueFileStatus);
        return;
    }
    ScheduleKeys keys;
    ReadScheduleKeys(read, &keys);
    g_owed.recordInFile = keys.record[0] != '\0';
    const bool agreed = AgreesWithTickBefore(keys);

    if (IsMissing(keys.closeTime)) {
        if (agreed) AbortCheck(LogMessage::NoCloseTime);
        return;
    }
    // An empty period counts as missing: restarting at once could land mid-backup.
    if (IsMissing(keys.period)) {
        if (agreed) AbortCheck(LogMessage::NoRestartPeriod);
        return;
    }
    const Owed owed = WorkOutOwedRestart(keys, now);
    g_owed.known = true;
    g_owed.due = owed.due;
    if (agreed) RecordOwedRestart(owed, keys);

    // Due while the session ends: it waits, and comes on a later tick.
    if (warmUpPassed && IsPast(now, owed.due) && agreed && !ServerStartsHeld()) {
        if (ProbeFaxServer()) {
            EndWithServerRunning();
            return;
        }
        // A program still starting or still closing counts as running: no key
        // is written for a restart that cannot be made yet.
        if (FaxServerProgramRuns()) {
            WaitForProgramToEnd();
            return;
        }
        g_programSaid = false;
        RestartServer(now, owed.schedule);
        // Pending now: the status line says so, and stands until the launch.
        if (g_pendingLaunch.pending) return;
    }
    ShowStatusLines(owed.due, keys.closedAt);
}

bool IsRestartOwed(const DataFileRead& read, const LocalTime& now, char* recordText, size_t capacity) {
    ScheduleKeys keys;
    ReadScheduleKeys(read, &keys);
    if (keys.record[0] == '\0' || IsMissing(keys.closeTime) || IsMissing(keys.period)) return false;
    if (!WorkOutOwedRestart(keys, now).fromRecord) return false;
    CopyText(recordText, capacity, keys.record);
    return true;
}

void SettleOwedRestart() {
    if (g_runMode == RunMode::PermanentMonitor) return;
    // Looked at afresh: an operator may answer before the first read.
    DataFileRead read;
    const DataFileState state = ReadDataFile(&read);
    char record[kCapRestartDue];
    ReadDataString(read, kSectionAutoClose, kKeyRestartDue, "", record, sizeof record);
    if (record[0] != '\0' || state == DataFileState::Busy) g_owed.recordInFile = true;
    RemoveRecord();
}

void ForgetScheduleRead() { g_earlierRead.valid = false; }

void ResetScheduledRestart() {
    g_pendingLaunch = PendingLaunch{false, 0, ""};
    g_earlierRead.valid = false;
    g_owed = OwedState{false, {0, 0, 0, 0, 0}, false, ""};
    g_programSaid = false;
}
