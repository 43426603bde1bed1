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
// a backup, say) is tried again every few ticks until it does.
struct PendingLaunch {
    bool pending;
    int32_t ticks;  // since the last attempt
};
PendingLaunch g_pendingLaunch = {false, 0};

// The date of a scheduled restart, YYYY/MM/DD as in the log's stamps.
const size_t kDateCapacity = 16;
void FormatDate(const LocalTime& t, char (&out)[kDateCapacity]) {
    FormatText(out, kDateCapacity, "%04d/%02d/%02d", t.year, t.month, t.day);
}

bool IsMissing(const char* text) { return text[0] == '\0' || std::strcmp(text, "NONE") == 0; }

void AbortCheck(LogMessage line) {
    WriteRestartLog(line);
    CloseDownMainWindow();
}

// Someone started the server already: nothing left to do, and no second one.
void EndWithServerRunning() {
    EndStatusDialog();
    EndMessageLoop(kExitWithoutStart);
}

void CloseDownAfterStart() {
    StopSupervisionTimer();
    WriteRestartLog(LogMessage::ClosingDown);
    EndStatusDialog();
    EndMessageLoop(kExitServerStarted);
}

// Launches, or leaves the launch pending. Only a failure of the first attempt
// is logged: a long backup must not fill the log.
void LaunchOrRetryLater(bool firstAttempt) {
    const LaunchResult result = StartFaxServerFullPath();
    if (result == LaunchResult::Started) {
        g_pendingLaunch.pending = false;
        CloseDownAfterStart();
        return;
    }
    // Its program runs (started by someone else, say): as for a server found running.
    if (result == LaunchResult::ProgramRuns) {
        g_pendingLaunch.pending = false;
        EndWithServerRunning();
        return;
    }
    if (firstAttempt && result == LaunchResult::Failed) {
        WriteRestartLog(LogMessage::LaunchFailedRetrying);
        // Past the restart time the status line says why nothing has happened.
        SetDialogText(IDC_STATUS_TEXT, kLaunchPendingStatus);
    }
    g_pendingLaunch = PendingLaunch{true, 0};
}

void RestartServer(const LocalTime& now, const RestartSchedule& schedule) {
    char startTime[16];
    FormatText(startTime, sizeof startTime, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    char date[kDateCapacity];
    FormatDate(now, date);
    WriteDataString(kSectionAutoClose, kKeyLastStart, schedule.day);
    WriteDataString(kSectionAutoClose, kKeyLastStartDate, date);
    WriteDataString(kSectionAutoClose, kKeyStartupDone, startTime);
    WriteDataString(kSectionRacs, kKeyAutoStartOccured, "1");
    WriteRestartLog(LogMessage::RestartingAfterDelay);
    LaunchOrRetryLater(true);
}

// A tick while the launch is pending: nothing else of the restart happens, so
// the keys keep the time of the first attempt and the status lines stand.
void RetryPendingLaunch() {
    if (++g_pendingLaunch.ticks < kLaunchRetryTicks) return;
    g_pendingLaunch.ticks = 0;
    if (ProbeFaxServer()) {
        g_pendingLaunch.pending = false;
        EndWithServerRunning();
        return;
    }
    LaunchOrRetryLater(false);
}

// Every key the check rests on, from one read of the file.
struct ScheduleKeys {
    char closeDay[kCapLastClose];  // "" for "NONE"
    char closeTime[kCapLastCloseTime];
    char period[kCapRestartPeriod];
    char lastStart[kCapLastStart];
    char lastStartDate[kCapLastStartDate];
    char closedAt[kCapClosedTimeShown];  // as shown, "" when absent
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
           std::strcmp(a.lastStartDate, b.lastStartDate) == 0;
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
bool RestartMadeToday(const ScheduleKeys& keys, const char* today, const LocalTime& now) {
    if (std::strcmp(keys.lastStart, today) != 0) return false;
    char date[kDateCapacity];
    FormatDate(now, date);
    return std::strcmp(keys.lastStartDate, date) == 0;
}

void ShowStatusLines(const RestartSchedule& schedule, const char* closedAt) {
    char text[kCapClosedTimeShown + 64];
    FormatText(text, sizeof text, "Waiting to restart Velmora at %02d:%02d...",
               static_cast<int>(schedule.hour), static_cast<int>(schedule.minute));
    SetDialogText(IDC_STATUS_TEXT, text);
    FormatText(text, sizeof text, "Velmora was closed down at %s...", closedAt);
    SetDialogText(IDC_CLOSED_TEXT, text);
}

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

bool IsRestartTimeReached(const LocalTime& now, const RestartSchedule& schedule) {
    const int64_t nowMinutes = static_cast<int64_t>(now.hour) * 60 + now.minute;
    const int64_t dueMinutes = static_cast<int64_t>(schedule.hour) * 60 + schedule.minute;
    return nowMinutes >= dueMinutes;
}

void CheckScheduledRestart(const LocalTime& now, bool warmUpPassed) {
    if (g_pendingLaunch.pending) {
        RetryPendingLaunch();
        return;
    }
    // A file held by another program says nothing: neither abort nor restart,
    // and leave the status lines as they stand.
    DataFileRead read;
    if (!ReadDataFileToDecide(&read)) {
        g_earlierRead.valid = false;
        return;
    }
    ScheduleKeys keys;
    ReadScheduleKeys(read, &keys);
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
    const RestartSchedule schedule = ComputeRestartSchedule(keys.closeDay, keys.closeTime, keys.period);

    char today[4];
    GetDayName(today, now.dayOfWeek, 1);
    const bool due = !RestartMadeToday(keys, today, now) &&
                     (schedule.day[0] == '\0' || std::strcmp(schedule.day, today) == 0) &&
                     warmUpPassed && IsRestartTimeReached(now, schedule);
    // Due while the session ends: it waits, and comes on a later tick.
    if (due && agreed && !ServerStartsHeld()) {
        // A program still starting or still closing counts as running: no key is
        // written for a restart that will not be made.
        if (ProbeFaxServer() || FaxServerProgramRuns()) {
            EndWithServerRunning();
            return;
        }
        RestartServer(now, schedule);
        // Pending now: the status line says so, and stands until the launch.
        if (g_pendingLaunch.pending) return;
    }
    ShowStatusLines(schedule, keys.closedAt);
}

void ForgetScheduleRead() { g_earlierRead.valid = false; }

void ResetScheduledRestart() {
    g_pendingLaunch = PendingLaunch{false, 0};
    g_earlierRead.valid = false;
}
