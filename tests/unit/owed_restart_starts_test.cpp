// The owed restart wherever the program starts and however the clocks move:
// the auto start at log-on, the hour the clocks repeat or skip, a record left
// behind, the session's end in the first seconds, and the crash watch's look
// at the close-down mark.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "fake_edge.h"
#include "supervision/due_moment.h"
#include "supervision/owed_restart.h"
#include "supervision/scheduled_restart.h"
#include "supervision/session.h"

namespace {
const char kResuming[] = "log Autostart is resuming the restart after an automatic close-down...";
const char kDelayLine[] = "log Autostart is restarting fax server system after specified delay period...";
const char kCannotResume[] = "log Autostart could not resume the restart - retrying...";
const int64_t kMinuteMs = 60 * 1000;
const int64_t kHourMs = 60 * kMinuteMs;

std::string Text(const DueMoment& m) {
    char text[kMomentTextCapacity];
    FormatMoment(m, text);
    return text;
}

// The server closed down properly at 07:30 on Monday for two hours, and
// published handle 4242; the clock reads 09:00.
void ClosedDownWorld(RunMode mode) {
    ResetWorld(static_cast<int>(mode));
    g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
    g_world.Set("AUTOCLOSE/LASTCLOSE", "MON");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", "07:30");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "02:00");
    g_world.Set("SERVER/HWND", "4242");
    g_world.launchStartsServerAfterMs = 500;
}

}  // namespace

// Windows restarted during the backup: the auto start at log-on reads the file
// (twice, agreeing) before any launch, and makes an owed restart at its moment.
TEST(AutoStartOwed, DecidesOnTheDataFileBeforeAnyLaunch) {
    const struct {
        const char* name;
        const char* mark;
        const char* record;  // nullptr: none
        const char* recordHwnd;
        int busyTicks;
        int ticks;
        const char* launch;  // nullptr: none
        int resumeLines;
    } cases[] = {
        {"owed, ahead: none before 09:30", "1", "2026/12/14 09:30", "4242", 0, 1799, nullptr, 1},
        {"owed, ahead: made at 09:30", "1", "2026/12/14 09:30", "4242", 0, 1800, "launch C:\\FAX\\FAXSERVER.EXE", 1},
        // Decided on the second tick, then the warm-up's ten.
        {"owed, already due: after the warm-up", "1", "2026/12/14 08:30", "4242", 0, 12,
         "launch C:\\FAX\\FAXSERVER.EXE", 1},
        {"owed, already due: none in the warm-up", "1", "2026/12/14 08:30", "4242", 0, 11, nullptr, 1},
        {"no record: at once", "1", nullptr, nullptr, 0, 2, "launch faxserver.exe", 0},
        {"no record: never on one read", "1", nullptr, nullptr, 0, 1, nullptr, 0},
        {"a crash, not a close-down", "0", "2026/12/14 09:30", "4242", 0, 2, "launch faxserver.exe", 0},
        {"another server's record", "1", "2026/12/14 09:30", "1111", 0, 2, "launch faxserver.exe", 0},
        {"file busy: nothing", "1", nullptr, nullptr, 90, 90, nullptr, 0},
        {"file busy, then two reads", "1", nullptr, nullptr, 90, 92, "launch faxserver.exe", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClosedDownWorld(RunMode::AutoServerStart);
        g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", c.mark);
        if (c.record && std::string(c.record).substr(11) == "08:30") g_world.Set("AUTOCLOSE/LASTCLOSETIME", "06:30");
        if (c.record) {
            g_world.Set("AUTOCLOSE/RESTARTDUE", c.record);
            g_world.Set("AUTOCLOSE/RESTARTDUEHWND", c.recordHwnd);
        }
        for (int i = 0; i < c.busyTicks; ++i) g_world.dataFileReadStates.push_back(DataFileState::Busy);
        RunTicks(c.ticks);
        EXPECT_EQ(g_world.Count("launch "), c.launch ? 1 : 0);
        if (c.launch) {
            EXPECT_TRUE(g_world.Has(c.launch));
        }
        EXPECT_EQ(g_world.Count(kResuming), c.resumeLines);
        if (c.busyTicks >= 60) {
            EXPECT_EQ(g_world.Count("log Autostart cannot read the fax server data file - waiting..."), 1);
        }
        if (c.resumeLines && !c.launch) {
            EXPECT_EQ(g_world.texts[DialogLine::Status],
                      std::string("Waiting to restart Velmora at ") + std::string(c.record).substr(11) + "...");
        }
        if (c.resumeLines && c.launch) {
            // Made as a backup monitor makes it, ended once the window has come
            // and a read shows the keys that say so.
            g_world.ServerRunsFromNow();
            RunTicks(2);
            EXPECT_TRUE(g_world.Has(kDelayLine));
            EXPECT_TRUE(g_world.Has("write AUTOCLOSE/LASTSTART=MON"));
            EXPECT_TRUE(g_world.Has("remove AUTOCLOSE/RESTARTDUE"));
            EXPECT_EQ(g_world.exitCode, 1);
        }
        if (c.launch && !c.resumeLines) {
            EXPECT_EQ(g_world.tick, c.ticks);
        }
    }
}

// A server closing in another session shows us no window: its program still
// runs, its mark and its record are still to come. Nothing is decided, and
// nothing launched, until that program has gone.
TEST(AutoStartOwed, NothingDecidedWhileTheServersProgramRuns) {
    ClosedDownWorld(RunMode::AutoServerStart);
    g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "0");
    g_world.programStartsAt = 0;
    g_world.programEndsAt = 20 * 1000;
    RunTicks(15);
    g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
    g_world.Set("AUTOCLOSE/RESTARTDUE", "2026/12/14 09:30");
    g_world.Set("AUTOCLOSE/RESTARTDUEHWND", "4242");
    RunTicks(60);
    EXPECT_EQ(g_world.Count("launch "), 0);
    EXPECT_EQ(g_world.Count(kResuming), 1);
    EXPECT_EQ(g_world.Count("log Autostart finds the fax server program running without its window - waiting..."), 1);
}

// The first moment of the absolute clock at which the local clock reads a
// time: the first pass of a repeated time, the jump for a skipped one.
TEST(AbsoluteClock, FirstUniversalMomentOfALocalTime) {
    struct Zone {
        LocalTime start;
        int64_t offsetMs;  // local ahead of UTC at start
        int64_t stepAtMs;  // from start, on the absolute clock
        int64_t stepMs;
    };
    // Summer time ends at 03:00 (back to 02:00); it begins at 02:00 (on to 03:00).
    const Zone autumn = {{2026, 10, 25, 0, 0, 0, 0}, 2 * kHourMs, 3 * kHourMs, -kHourMs};
    const Zone spring = {{2026, 3, 29, 0, 0, 0, 0}, kHourMs, 2 * kHourMs, kHourMs};
    const Zone dateLine = {{2026, 12, 29, 0, 0, 0, 0}, -10 * kHourMs, 24 * kHourMs, 24 * kHourMs};
    const struct {
        const char* name;
        const Zone* zone;
        DueMoment local;
        const char* universal;  // "none": no answer, the local clock decides
    } cases[] = {
        {"before the change", &autumn, {2026, 10, 25, 1, 30}, "2026/10/24 23:30"},
        {"the repeated hour: its first pass", &autumn, {2026, 10, 25, 2, 48}, "2026/10/25 00:48"},
        {"the repeated hour's first minute", &autumn, {2026, 10, 25, 2, 0}, "2026/10/25 00:00"},
        {"after the change", &autumn, {2026, 10, 25, 3, 30}, "2026/10/25 02:30"},
        {"a day later", &autumn, {2026, 10, 26, 2, 48}, "2026/10/26 01:48"},
        {"before the jump", &spring, {2026, 3, 29, 1, 59}, "2026/03/29 00:59"},
        {"the skipped hour: the jump", &spring, {2026, 3, 29, 2, 30}, "2026/03/29 01:00"},
        {"the skipped hour's first minute", &spring, {2026, 3, 29, 2, 0}, "2026/03/29 01:00"},
        {"after the jump", &spring, {2026, 3, 29, 3, 30}, "2026/03/29 01:30"},
        // A zone that moves across the date line skips a whole day.
        {"a skipped day", &dateLine, {2026, 12, 30, 12, 0}, "none"},
        {"the day after it", &dateLine, {2026, 12, 31, 12, 0}, "2026/12/30 22:00"},
        // A negative period without a close day is due at once: no time of day
        // to convert, however far back it reaches.
        {"a negative hour", &autumn, {2026, 10, 25, -3, 0}, "none"},
        {"an hour far back", &autumn, {2026, 10, 25, -911129, 0}, "none"},
        {"a negative minute", &autumn, {2026, 10, 25, 1, -5}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld(static_cast<int>(RunMode::BackupMonitor));
        g_world.start = c.zone->start;
        g_world.utcOffsetMs = c.zone->offsetMs;
        g_world.zoneSteps[c.zone->stepAtMs] = c.zone->stepMs;
        DueMoment universal;
        EXPECT_EQ(FirstUniversalMoment(c.local, &universal) ? Text(universal) : "none", c.universal);
    }
}

// Due or not, on the absolute clock when the record or the keys give the
// moment there, on the local clock for a record written without it.
TEST(AbsoluteClock, DueOrNotAcrossTheChange) {
    const struct {
        const char* name;
        bool spring;
        int64_t nowMs;          // on the absolute clock, from 00:00 local
        const char* record;     // nullptr: worked out from the keys
        const char* recordUtc;  // nullptr: none
        bool due;
    } cases[] = {
        // Due 02:48 local, in the hour the clocks repeat: 00:48 UTC.
        {"first pass, before", false, 2 * kHourMs + 40 * kMinuteMs, "2026/10/25 02:48", "2026/10/25 00:48", false},
        {"first pass, at it", false, 2 * kHourMs + 48 * kMinuteMs, "2026/10/25 02:48", "2026/10/25 00:48", true},
        {"second pass, 02:10: an hour late no more", false, 3 * kHourMs + 10 * kMinuteMs, "2026/10/25 02:48",
         "2026/10/25 00:48", true},
        {"keys alone, second pass", false, 3 * kHourMs + 10 * kMinuteMs, nullptr, nullptr, true},
        {"a record without the absolute moment: as written", false, 3 * kHourMs + 10 * kMinuteMs,
         "2026/10/25 02:48", nullptr, false},
        {"a stale absolute moment: ignored", false, 3 * kHourMs + 10 * kMinuteMs, "2026/10/25 02:48",
         "2026/10/25 03:00", false},
        {"a malformed absolute moment: ignored", false, 3 * kHourMs + 10 * kMinuteMs, "2026/10/25 02:48",
         "2026/10/25 0:48", false},
        // Due 02:48 local, in the hour the clocks skip: met at the jump.
        {"the skipped hour, before the jump", true, 2 * kHourMs - kMinuteMs, nullptr, nullptr, false},
        {"the skipped hour, at the jump", true, 2 * kHourMs, nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld(static_cast<int>(RunMode::BackupMonitor));
        g_world.start = c.spring ? LocalTime{2026, 3, 29, 0, 0, 0, 0} : LocalTime{2026, 10, 25, 0, 0, 0, 0};
        g_world.utcOffsetMs = c.spring ? kHourMs : 2 * kHourMs;
        g_world.zoneSteps[c.spring ? 2 * kHourMs : 3 * kHourMs] = c.spring ? kHourMs : -kHourMs;
        ScheduleKeys keys = {};
        std::snprintf(keys.closeDay, sizeof keys.closeDay, "SUN");
        std::snprintf(keys.closeTime, sizeof keys.closeTime, "00:48");
        std::snprintf(keys.period, sizeof keys.period, "02:00");
        std::snprintf(keys.hwnd, sizeof keys.hwnd, "4242");
        if (c.record) {
            std::snprintf(keys.record, sizeof keys.record, "%s", c.record);
            std::snprintf(keys.recordHwnd, sizeof keys.recordHwnd, "4242");
        }
        if (c.recordUtc) std::snprintf(keys.recordUtc, sizeof keys.recordUtc, "%s", c.recordUtc);
        const LocalTime waitBegan = LocalTimeAt(0);
        g_world.nowMs = c.nowMs;
        const OwedRestart owed = WorkOutOwedRestart(keys, SimulatedLocalTime(), waitBegan);
        EXPECT_EQ(owed.fromRecord, c.record != nullptr);
        EXPECT_EQ(IsOwedRestartDue(owed, SimulatedLocalTime(), ReadUniversalTime()), c.due);
    }
}

// A backup monitor held past the change by a busy file makes the restart as
// soon as the file comes free, and its record names both moments.
TEST(AbsoluteClock, RestartHeldAcrossTheRepeatedHourIsMadeOnceTheFileIsFree) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.start = {2026, 10, 25, 2, 40, 0, 0};  // the first pass
    g_world.utcOffsetMs = 2 * kHourMs;
    g_world.zoneSteps[20 * kMinuteMs] = -kHourMs;  // 03:00 goes back to 02:00
    g_world.Set("AUTOCLOSE/LASTCLOSE", "SUN");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", "00:48");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "02:00");
    g_world.Set("SERVER/HWND", "4242");
    RunTicks(60);
    EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], "2026/10/25 02:48");
    EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUEUTC"], "2026/10/25 00:48");
    g_world.dataFileState = DataFileState::Busy;
    RunTicks(30 * 60);  // until 02:11 of the second pass
    EXPECT_EQ(g_world.Count("launch "), 0);
    g_world.dataFileState = DataFileState::Readable;
    RunTicks(5);
    EXPECT_EQ(g_world.Count("launch "), 1);
    // 02:11 of the second pass: the file's first free read and the one agreeing.
    EXPECT_TRUE(g_world.Has("write AUTOCLOSE/STARTUPDONE=02:11:02"));
}

// A record whose removal did not take is settled by the restart it names,
// whatever the window number: numbers repeat, likeliest across reboots.
TEST(OwedRecordSettled, ByTheLastRestartMade) {
    const struct {
        const char* name;
        const char* record;
        const char* lastStart;
        const char* lastStartDate;
        bool counts;
    } cases[] = {
        {"made on its day", "2026/12/07 23:45", "MON", "2026/12/07", false},
        {"made past midnight", "2026/12/07 23:45", "MON", "2026/12/08", false},
        {"a later restart made", "2026/12/07 23:45", "SUN", "2026/12/13", false},
        {"today's, beside last night's made past midnight", "2026/12/14 23:45", "SUN", "2026/12/14", true},
        {"after the last restart", "2026/12/14 23:45", "MON", "2026/12/07", true},
        {"no restart made yet", "2026/12/14 23:45", "NONE", "NONE", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleKeys keys = {};
        std::snprintf(keys.hwnd, sizeof keys.hwnd, "4242");
        std::snprintf(keys.recordHwnd, sizeof keys.recordHwnd, "4242");
        std::snprintf(keys.lastStart, sizeof keys.lastStart, "%s", c.lastStart);
        std::snprintf(keys.lastStartDate, sizeof keys.lastStartDate, "%s", c.lastStartDate);
        const RestartSchedule schedule = ComputeRestartSchedule("MON", "21:00", "02:45");
        DueMoment recorded;
        ASSERT_TRUE(ParseMoment(c.record, &recorded));
        EXPECT_EQ(RecordCounts(keys, recorded, DueMoment{2026, 12, 14, 23, 45}, schedule), c.counts);
    }
}

// A record of an earlier week, with no restart made since (a server started by
// hand under the same window number, or a machine off for a whole week), once
// a later close-down has come: that close-down's backup may be under way, and
// what is owed is its own restart, at its moment.
TEST(OwedRecordSettled, ALaterCloseDownOwesItsOwnRestart) {
    const LocalTime sameAsNow = {};
    const struct {
        const char* name;
        const char* closeDay;
        const char* closeTime;
        const char* period;
        const char* record;
        LocalTime now;
        LocalTime waitBegan;  // zero: now
        const char* owed;     // the moment waited for
        bool fromRecord;
    } cases[] = {
        {"last week's, before this week's close-down", "MON", "21:00", "02:45", "2026/12/07 23:45",
         {2026, 12, 14, 20, 59, 0, 1}, sameAsNow, "2026/12/07 23:45", true},
        {"last week's, at this week's close-down", "MON", "21:00", "02:45", "2026/12/07 23:45",
         {2026, 12, 14, 21, 0, 0, 1}, sameAsNow, "2026/12/14 23:45", false},
        {"last week's, in this week's wait", "MON", "21:00", "02:45", "2026/12/07 23:45", {2026, 12, 14, 23, 44, 0, 1},
         sameAsNow, "2026/12/14 23:45", false},
        {"last week's, once this week's moment has passed too", "MON", "21:00", "02:45", "2026/12/07 23:45",
         {2026, 12, 15, 9, 0, 0, 2}, sameAsNow, "2026/12/14 23:45", false},
        {"this week's own, in its wait", "MON", "21:00", "02:45", "2026/12/14 23:45", {2026, 12, 14, 21, 0, 0, 1},
         sameAsNow, "2026/12/14 23:45", true},
        {"its own, in a wait that outlasted the week", "MON", "21:00", "02:45", "2026/12/14 23:45",
         {2026, 12, 21, 22, 0, 0, 1}, {2026, 12, 14, 21, 0, 0, 1}, "2026/12/21 23:45", false},
        {"its close-down in the repeated hour's first pass, read in the second", "SUN", "02:30", "00:20",
         "2026/10/18 02:50", {2026, 10, 25, 2, 10, 0, 0}, {2026, 10, 25, 2, 31, 0, 0}, "2026/10/25 02:50", false},
        {"a wait past midnight", "MON", "21:00", "04:00", "2026/12/08 01:00", {2026, 12, 15, 0, 30, 0, 2}, sameAsNow,
         "2026/12/15 01:00", false},
        {"yesterday's, without a close day, in today's wait", "", "21:00", "02:45", "2026/12/13 23:45",
         {2026, 12, 14, 21, 30, 0, 1}, sameAsNow, "2026/12/14 23:45", false},
        {"yesterday's, without a close day, before today's close-down", "", "21:00", "02:45", "2026/12/13 23:45",
         {2026, 12, 14, 20, 30, 0, 1}, sameAsNow, "2026/12/13 23:45", true},
        {"two days old, without a close day: the round is a day", "", "21:00", "02:45", "2026/12/12 23:45",
         {2026, 12, 14, 20, 0, 0, 1}, sameAsNow, "2026/12/13 23:45", false},
        {"a period of almost a week, its next close-down come", "MON", "21:00", "167:00", "2026/12/14 20:00",
         {2026, 12, 14, 22, 0, 0, 1}, sameAsNow, "2026/12/21 20:00", false},
        {"a period as long as the week tells nothing", "MON", "21:00", "168:00", "2026/12/07 21:00",
         {2026, 12, 14, 22, 0, 0, 1}, sameAsNow, "2026/12/07 21:00", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleKeys keys = {};
        std::snprintf(keys.closeDay, sizeof keys.closeDay, "%s", c.closeDay);
        std::snprintf(keys.closeTime, sizeof keys.closeTime, "%s", c.closeTime);
        std::snprintf(keys.period, sizeof keys.period, "%s", c.period);
        std::snprintf(keys.hwnd, sizeof keys.hwnd, "4242");
        std::snprintf(keys.recordHwnd, sizeof keys.recordHwnd, "4242");
        std::snprintf(keys.record, sizeof keys.record, "%s", c.record);
        const OwedRestart owed = WorkOutOwedRestart(keys, c.now, c.waitBegan.year != 0 ? c.waitBegan : c.now);
        char text[kMomentTextCapacity];
        FormatMoment(owed.due, text);
        EXPECT_STREQ(text, c.owed);
        EXPECT_EQ(owed.fromRecord, c.fromRecord);
        EXPECT_TRUE(owed.recordCounts);
    }
}

// This Monday's close-down at 21:00 (restart 23:45), with last week's record
// under the window number published now, and the last restart made on
// lastStartDate, a Monday.
static void LastWeeksRecordWorld(RunMode mode, const LocalTime& start, const char* lastStartDate) {
    ResetWorld(static_cast<int>(mode));
    g_world.start = start;
    g_world.Set("AUTOCLOSE/LASTCLOSE", "MON");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", "21:00");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "02:45");
    g_world.Set("SERVER/HWND", "4242");
    g_world.Set("AUTOCLOSE/RESTARTDUE", "2026/12/07 23:45");
    g_world.Set("AUTOCLOSE/RESTARTDUEHWND", "4242");
    g_world.Set("AUTOCLOSE/LASTSTART", "MON");
    g_world.Set("AUTOCLOSE/LASTSTARTDATE", lastStartDate);
}

// Last week's record, left by a server started by hand under the number it got
// again, met by this week's close-down: the backup monitor records and waits
// for this week's moment; a crash watch that finds the server closed down
// there resumes that.
TEST(OwedRecordSettled, AnEarlierWeeksRecordOwesThisWeeksRestart) {
    for (const RunMode mode : {RunMode::BackupMonitor, RunMode::PermanentMonitor}) {
        SCOPED_TRACE(static_cast<int>(mode));
        LastWeeksRecordWorld(mode, {2026, 12, 14, 21, 0, 30, 1}, "2026/11/30");
        g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
        g_world.registryHasHandle = true;
        g_world.registryHandle = 0x1234;
        g_world.Set("AUTOCLOSE/RESTARTDUEUTC", "2026/12/07 22:45");
        RunTicks(60);
        EXPECT_EQ(g_world.Count("launch "), 0);
        if (mode == RunMode::BackupMonitor) {
            EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], "2026/12/14 23:45");
            EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUEUTC"], "2026/12/14 22:45");
            EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 23:45...");
        } else {
            EXPECT_GE(g_world.Count("startbackupmonitor"), 1);
            EXPECT_EQ(g_world.Count(kResuming), 1);
        }
    }
}

TEST(OwedRecordSettled, NextWeeksBackupMonitorWaitsForItsOwnMoment) {
    // Last week's, made and not removed; the server got the same number again.
    LastWeeksRecordWorld(RunMode::BackupMonitor, {2026, 12, 14, 21, 5, 0, 1}, "2026/12/07");
    RunTicks(60);
    EXPECT_EQ(g_world.Count("launch "), 0);
    EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], "2026/12/14 23:45");
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 23:45...");
}

// Windows ends the session a second after the backup monitor's start: its
// first read and one more, agreeing, are enough for the record. With no read
// of a tick to agree with (the file held until then, or no tick yet), two
// reads a moment apart stand for them.
TEST(SessionEndRecord, WrittenBeforeTheAnswerOnceTwoReadsAgree) {
    const struct {
        const char* name;
        int ticks;
        int heldTicks;  // of those, the first ones find the file held
        bool fileChanges;
        bool recorded;
    } cases[] = {
        {"after the first read", 1, 0, false, true},
        {"before any read", 0, 0, false, true},
        {"the file held until now", 2, 2, false, true},
        {"the second read differs", 1, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClosedDownWorld(RunMode::BackupMonitor);
        g_world.Set("AUTOCLOSE/LASTCLOSETIME", "08:30");
        for (int i = 0; i < c.heldTicks; ++i) g_world.dataFileReadStates.push_back(DataFileState::Busy);
        RunTicks(c.ticks);
        EXPECT_EQ(g_world.Count("write AUTOCLOSE/RESTARTDUE"), 0);
        if (c.fileChanges) g_world.Set("AUTOCLOSE/RESTARTPERIOD", "03:00");
        OnSessionEnding();
        RecordOwedRestartBeforeSessionEnds();
        EXPECT_EQ(g_world.data.count("AUTOCLOSE/RESTARTDUE") == 1, c.recorded);
        if (c.recorded) {
            EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], "2026/12/14 10:30");
            EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUEHWND"], "4242");
            EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUEUTC"], "2026/12/14 09:30");
        }
        EXPECT_EQ(g_world.Count("launch "), 0);
    }
}

// A crash watch that cannot start the backup monitor it resumes says so once
// a spell, and tries again at each check.
TEST(ResumeFailure, SaidOnceASpellAndRetriedAtEachCheck) {
    ClosedDownWorld(RunMode::PermanentMonitor);
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    g_world.Set("AUTOCLOSE/RESTARTDUE", "2026/12/14 09:30");
    g_world.Set("AUTOCLOSE/RESTARTDUEHWND", "4242");
    bool starts = false;
    g_world.onStartBackupMonitor = [&starts] { return starts; };
    RunTicks(16 + 15 + 15);  // three checks
    EXPECT_EQ(g_world.Count("startbackupmonitor"), 3);
    EXPECT_EQ(g_world.Count(kResuming), 1);
    EXPECT_EQ(g_world.Count(kCannotResume), 1);
    ASSERT_FALSE(g_world.reportedEvents.empty());
    EXPECT_EQ(g_world.reportedEvents.back().type, EventType::Error);
    EXPECT_EQ(g_world.reportedEvents.back().id, 3013);
    starts = true;
    RunTicks(15);
    starts = false;
    RunTicks(30);
    EXPECT_EQ(g_world.Count(kCannotResume), 2);
    // Settled meanwhile (nothing owed): a later record that cannot be resumed is told anew.
    g_world.data.erase("AUTOCLOSE/RESTARTDUE");
    RunTicks(15);
    g_world.Set("AUTOCLOSE/RESTARTDUE", "2026/12/14 09:30");
    RunTicks(15);
    EXPECT_EQ(g_world.Count(kCannotResume), 3);
}

// The server is back (started by hand) while the restart the crash watch
// resumed was owed: settled, its record leaves the file, so that the same
// window number next week finds none. A backup monitor that runs settles it itself.
TEST(ResumeFailure, TheServerBackSettlesTheRecord) {
    for (const bool backupMonitorRuns : {false, true}) {
        SCOPED_TRACE(backupMonitorRuns ? "a backup monitor runs" : "none runs");
        ClosedDownWorld(RunMode::PermanentMonitor);
        g_world.registryHasHandle = true;
        g_world.registryHandle = 0x1234;
        g_world.Set("AUTOCLOSE/RESTARTDUE", "2026/12/14 09:30");
        g_world.Set("AUTOCLOSE/RESTARTDUEHWND", "4242");
        g_world.onStartBackupMonitor = [] { return false; };
        RunTicks(16);
        ASSERT_EQ(g_world.Count(kCannotResume), 1);
        g_world.ServerRunsFromNow();
        g_world.serverStartRoleTaken = backupMonitorRuns;
        RunTicks(15);
        EXPECT_EQ(g_world.data.count("AUTOCLOSE/RESTARTDUE"), backupMonitorRuns ? 1u : 0u);
        EXPECT_EQ(g_world.data.count("AUTOCLOSE/RESTARTDUEHWND"), backupMonitorRuns ? 1u : 0u);
        EXPECT_EQ(g_world.Count("launch "), 0);
    }
}

// A server marks its proper close-down as its program ends, a moment after its
// window has gone: the mark is judged only once the program has gone.
TEST(CrashCheckMark, ReadOnceTheProgramHasEnded) {
    ClosedDownWorld(RunMode::PermanentMonitor);
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "0");
    g_world.ServerRunsFromNow();
    RunTicks(10);
    g_world.ServerClosesFromNow(60 * 1000);
    // Ends just after the read of the check's second look, its mark written as it goes.
    bool markPending = false;
    g_world.beforeDataFileRead = [&markPending](int read) {
        if (read == 2) g_world.programEndsAt = g_world.nowMs, markPending = true;
    };
    g_world.beforeProgramLookup = [&markPending] {
        if (markPending) g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
    };
    RunTicks(60);
    EXPECT_EQ(g_world.Count("launch "), 0);
    EXPECT_EQ(g_world.Count("log Autostart has identified improper fax server closedown..."), 0);
}
