// The owed restart's keys, its due moment and its record in the data file.
#include "supervision/owed_restart.h"

#include <cstring>

#include "base/format.h"
#include "base/text.h"
#include "files/data_file_read.h"
#include "files/restart_log.h"
#include "supervision/fax_server.h"
#include "supervision/record_writer.h"
#include "supervision/run_mode.h"
#include "supervision/server_program.h"

namespace {
// Owned by this file: whether a record may stand (a read found one, or a
// write made one, and no read has shown it removed since: one torn read does
// not clear it), the record this process wrote, once a read showed it, and
// the handle it is written for.
struct OwedRecord {
    bool mayStand;
    char written[kMomentTextCapacity];
    bool awaitingRead;  // a write of it was made; the next read is to show it
    bool handleRead;
    char handle[kCapRestartDueHwnd];  // as the first read found it
};
OwedRecord g_record = {};

// A day name alone comes round every week: a server that closes down on one
// weekday only would be restarted once and never again. The date pins it.
bool RestartMadeToday(const ScheduleKeys& keys, const LocalTime& now) {
    char today[4];
    GetDayName(today, now.dayOfWeek, 1);
    if (std::strcmp(keys.lastStart, today) != 0) return false;
    char date[kLogDateCapacity];
    FormatLogDate(now.year, now.month, now.day, date);
    return std::strcmp(keys.lastStartDate, date) == 0;
}

// The restart of the latest close-down that has come, on the keys' schedule,
// counted from now rather than from when the wait began: a wait that outlasts
// a whole round (a week; a day, without a close day) meets the next close-down
// as a fresh start would. A close-down in the hour the clocks repeat has come
// once the wait began after it, should the clock now read the second pass.
// False when a period as long as the round leaves the close-downs' order
// unknown.
bool LatestCloseDownsRestart(const ScheduleKeys& keys, const RestartSchedule& schedule, const LocalTime& now,
                             const LocalTime& waitBegan, DueMoment* latest) {
    const int32_t roundDays = schedule.day[0] != '\0' ? 7 : 1;
    const ClockReading period = ParseClockReading(keys.period);
    const int64_t periodMinutes = static_cast<int64_t>(period.hours) * 60 + period.minutes;
    if (periodMinutes < 0 || periodMinutes >= roundDays * 1440) return false;
    // The first restart on or after today's date; with a long period, the
    // next one's close-down may have come too, and the one before has.
    const DueMoment todays = ComputeDueMoment(now, schedule);
    if (IsNeverDue(todays)) return false;
    for (int32_t rounds = 1; rounds >= 0; --rounds) {
        const DueMoment candidate = AddDays(todays, rounds * roundDays);
        const DueMoment closeDown = AddMinutes(candidate, -static_cast<int32_t>(periodMinutes));
        if (CompareMoments(MomentOf(now), closeDown) >= 0 || CompareMoments(MomentOf(waitBegan), closeDown) >= 0) {
            *latest = candidate;
            return true;
        }
    }
    *latest = AddDays(todays, -roundDays);
    return true;
}
}  // namespace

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
    ReadDataString(read, kSectionAutoClose, kKeyRestartDueUtc, "", keys->recordUtc, sizeof keys->recordUtc);
    ReadDataString(read, kSectionAutoClose, kKeyRestartDueBy, "", keys->recordBy, sizeof keys->recordBy);
    ReadDataString(read, kSectionServer, kKeyHwnd, "", keys->hwnd, sizeof keys->hwnd);
}

bool SameScheduleKeys(const ScheduleKeys& a, const ScheduleKeys& b) {
    return std::strcmp(a.closeDay, b.closeDay) == 0 && std::strcmp(a.closeTime, b.closeTime) == 0 &&
           std::strcmp(a.period, b.period) == 0 && std::strcmp(a.lastStart, b.lastStart) == 0 &&
           std::strcmp(a.lastStartDate, b.lastStartDate) == 0 && std::strcmp(a.record, b.record) == 0 &&
           std::strcmp(a.recordHwnd, b.recordHwnd) == 0 && std::strcmp(a.recordUtc, b.recordUtc) == 0 &&
           std::strcmp(a.recordBy, b.recordBy) == 0 && std::strcmp(a.hwnd, b.hwnd) == 0;
}

bool IsKeyMissing(const char* text) { return text[0] == '\0' || std::strcmp(text, "NONE") == 0; }

bool RecordCounts(const ScheduleKeys& keys, const DueMoment& recorded, const DueMoment& todays,
                  const RestartSchedule& schedule) {
    // A server started by hand since the record was made has published
    // another handle, and its next close-down owes a restart of its own.
    if (std::strcmp(keys.recordHwnd, keys.hwnd) != 0 || !IsOwedOccurrence(recorded, todays, schedule))
        return false;
    // Handles repeat, likeliest across reboots: the last restart made tells a
    // record left behind from a live one. LASTSTART names the restart day it
    // was made for, LASTSTARTDATE the date it was made on, which is later
    // when it was made past midnight.
    char text[kMomentTextCapacity + 8];
    DueMoment lastStart;
    FormatText(text, sizeof text, "%s 00:00", keys.lastStartDate);
    if (!ParseMoment(text, &lastStart)) return true;
    const int order = CompareMoments(DueMoment{recorded.year, recorded.month, recorded.day, 0, 0}, lastStart);
    if (order != 0) return order > 0;
    // Without a restart day (no close day) the date alone tells.
    if (keys.lastStart[0] == '\0') return false;
    char dayName[4];
    GetDayName(dayName, DayOfWeekOf(recorded), 1);
    return std::strcmp(keys.lastStart, dayName) != 0;
}

bool RecordedUniversalMoment(const ScheduleKeys& keys, const DueMoment& recorded, DueMoment* universal) {
    DueMoment stored, converted;
    if (!ParseMoment(keys.recordUtc, &stored) || !FirstUniversalMoment(recorded, &converted)) return false;
    if (CompareMoments(stored, converted) != 0) return false;
    *universal = stored;
    return true;
}

OwedRestart WorkOutOwedRestart(const ScheduleKeys& keys, const LocalTime& now, const LocalTime& waitBegan) {
    OwedRestart owed;
    owed.schedule = ComputeRestartSchedule(keys.closeDay, keys.closeTime, keys.period);
    owed.due = ComputeDueMoment(waitBegan, owed.schedule);
    owed.madeToday = false;
    if (owed.due.year == now.year && owed.due.month == now.month && owed.due.day == now.day &&
        RestartMadeToday(keys, now)) {
        owed.due = AddDays(owed.due, 7);
        owed.madeToday = true;
    }
    DueMoment recorded, latest;
    owed.recordCounts = ParseMoment(keys.record, &recorded) && RecordCounts(keys, recorded, owed.due, owed.schedule);
    owed.fromRecord = owed.recordCounts;
    // A record of an earlier close-down than the latest that has come was left
    // by a server started by hand since under the same window number, or by a
    // machine off for a whole round. Either way the restart owed now is the
    // latest close-down's, whose backup may be under way: at its moment, and
    // recorded afresh.
    if (owed.recordCounts && LatestCloseDownsRestart(keys, owed.schedule, now, waitBegan, &latest) &&
        CompareMoments(latest, recorded) > 0) {
        owed.fromRecord = false;
        owed.due = latest;
    }
    if (owed.fromRecord) {
        owed.due = recorded;
        // A record written without the absolute moment is timed as it was written.
        owed.universalKnown = RecordedUniversalMoment(keys, recorded, &owed.dueUniversal);
    } else {
        owed.universalKnown = FirstUniversalMoment(owed.due, &owed.dueUniversal);
    }
    return owed;
}

bool IsOwedRestartDue(const OwedRestart& owed, const LocalTime& now, const LocalTime& universalNow) {
    if (owed.universalKnown) return CompareMoments(MomentOf(universalNow), owed.dueUniversal) >= 0;
    return CompareMoments(MomentOf(now), owed.due) >= 0;
}

// The due moment goes into the data file, so that a reboot, a crash or a kill
// of this program does not lose it: its handle, its absolute moment, who
// wrote it, and its local moment, in one write.
namespace {
void BuildRecordWrite(const OwedRestart& owed, const ScheduleKeys& keys, const char* text, DataWrite* write) {
    *write = {};
    AddKeyToWrite(write, kSectionAutoClose, kKeyRestartDueHwnd, keys.hwnd);
    char universal[kMomentTextCapacity] = "";
    if (owed.universalKnown) FormatMoment(owed.dueUniversal, universal);
    AddKeyToWrite(write, kSectionAutoClose, kKeyRestartDueUtc, universal[0] != '\0' ? universal : nullptr);
    char sid[kCapRestartDueBy] = "";
    char by[kCapRestartDueBy] = "";
    // Without a user to name, the record names no one, as an older version's does.
    if (ReadThisUserSid(sid, sizeof sid) && FormatRecordWriter(sid, ReadThisSessionId(), by, sizeof by))
        AddKeyToWrite(write, kSectionAutoClose, kKeyRestartDueBy, by);
    else
        AddKeyToWrite(write, kSectionAutoClose, kKeyRestartDueBy, nullptr);
    AddKeyToWrite(write, kSectionAutoClose, kKeyRestartDue, text);
}
}  // namespace

void RecordOwedRestart(const OwedRestart& owed, const ScheduleKeys& keys, DataFileRead* read) {
    if (owed.fromRecord || owed.madeToday || IsNeverDue(owed.due) || g_runMode != RunMode::BackupMonitor)
        return;
    char text[kMomentTextCapacity];
    FormatMoment(owed.due, text);
    DueMoment check;
    if (!ParseMoment(text, &check)) return;
    // A server started since the close-down owes nothing: a record of its
    // handle would have its next proper close-down restarted; nor does one
    // whose window is there.
    if (!g_record.handleRead || std::strcmp(keys.hwnd, g_record.handle) != 0 || ProbeFaxServer()) return;
    // Written, and this read shows it as written: the usual tick of a wait.
    if (std::strcmp(text, g_record.written) == 0 && std::strcmp(keys.record, text) == 0 &&
        std::strcmp(keys.recordHwnd, keys.hwnd) == 0)
        return;
    DataWrite write;
    BuildRecordWrite(owed, keys, text, &write);
    if (DataWriteShown(write, *read)) {
        CopyText(g_record.written, sizeof g_record.written, text);
        g_record.awaitingRead = false;
        NoteDataWriteHeld();
        return;
    }
    // Made, and not shown: lost since to another writer's older copy of the
    // file, before or after a read showed it.
    if (g_record.awaitingRead || std::strcmp(text, g_record.written) == 0) NoteDataWriteLost();
    g_record.written[0] = '\0';
    g_record.awaitingRead = false;
    // The server's program still closing writes its file: the record waits
    // until it has ended, so that neither write loses the other's keys.
    if (FaxServerProgramRuns()) return;
    if (MakeDataWrite(write, read) == DataWriteResult::Written) {
        g_record.mayStand = true;
        g_record.awaitingRead = true;
    }
}

bool OwedRecordShown(const OwedRestart& owed) {
    char text[kMomentTextCapacity];
    FormatMoment(owed.due, text);
    return std::strcmp(text, g_record.written) == 0;
}

void NoteOwedRecordRead(const ScheduleKeys& keys, bool agreed) {
    if (keys.record[0] != '\0' || keys.recordUtc[0] != '\0' || keys.recordHwnd[0] != '\0' || keys.recordBy[0] != '\0')
        g_record.mayStand = true;
    if (g_record.handleRead || !agreed) return;
    g_record.handleRead = true;
    CopyText(g_record.handle, sizeof g_record.handle, keys.hwnd);
}

void AddOwedRecordRemoval(DataWrite* write) {
    AddKeyToWrite(write, kSectionAutoClose, kKeyRestartDue, nullptr);
    AddKeyToWrite(write, kSectionAutoClose, kKeyRestartDueHwnd, nullptr);
    AddKeyToWrite(write, kSectionAutoClose, kKeyRestartDueUtc, nullptr);
    AddKeyToWrite(write, kSectionAutoClose, kKeyRestartDueBy, nullptr);
}

void NoteOwedRecordRemoved() {
    g_record.mayStand = false;
    g_record.written[0] = '\0';
    g_record.awaitingRead = false;
}

namespace {
const int kRemovalAttempts = 3;
const uint32_t kRemovalPauseMs = 100;

// One attempt: a whole read, the removal on its bytes, and a read to show it.
// No record is taken as gone on one read: one cut short beside another
// writer would not show it either. Nothing is written where two reads find
// none, which spares a server just started a write beside its own.
bool TryRemovingRecord() {
    DataWrite write = {};
    AddOwedRecordRemoval(&write);
    DataFileRead read, again;
    ReadDataFile(&read);
    if (DataWriteShown(write, read) && (ReadDataFile(&again), DataWriteShown(write, again))) return true;
    if (MakeDataWrite(write, &read) != DataWriteResult::Written) return false;
    ReadDataFile(&read);
    if (DataWriteShown(write, read)) return true;
    NoteDataWriteLost();
    return false;
}
}  // namespace

bool RemoveOwedRecordNow(bool sayFailure) {
    if (!g_record.mayStand) return true;
    for (int attempt = 0; attempt < kRemovalAttempts; ++attempt) {
        if (attempt > 0) PauseAnswering(kRemovalPauseMs);
        if (TryRemovingRecord()) {
            NoteDataWriteHeld();
            NoteOwedRecordRemoved();
            return true;
        }
    }
    // The record stands: whoever reads the log next must know why a restart
    // may follow.
    if (sayFailure) WriteRestartLog(LogMessage::DataFileUnwritable);
    return false;
}

bool IsRestartOwed(const DataFileRead& read, const LocalTime& now, char* recordText, size_t capacity) {
    ScheduleKeys keys;
    ReadScheduleKeys(read, &keys);
    if (keys.record[0] == '\0' || IsKeyMissing(keys.closeTime) || IsKeyMissing(keys.period)) return false;
    // A record that counts owes a restart: its own, or a later close-down's.
    if (!WorkOutOwedRestart(keys, now, now).recordCounts) return false;
    CopyText(recordText, capacity, keys.record);
    return true;
}

void SettleOwedRestart() {
    if (g_runMode == RunMode::PermanentMonitor) return;
    // Looked at afresh: an operator may answer before the first read, and a
    // file that could not be read whole may hold it all the same.
    g_record.mayStand = true;
    RemoveOwedRecordNow(true);
}

bool RemoveSettledRecord() {
    g_record.mayStand = true;
    return RemoveOwedRecordNow(false);
}

void ResetOwedRestart() { g_record = {}; }
