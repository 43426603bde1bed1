// The owed restart: its due moment as a date and a time, its record in the
// data file through every way a backup monitor ends, and the crash watch
// bringing a backup monitor back for it.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "fake_edge.h"
#include "supervision/due_moment.h"
#include "supervision/owed_restart.h"
#include "supervision/restart_schedule.h"
#include "supervision/scheduled_restart.h"
#include "supervision/session.h"

namespace {
const char kResuming[] = "log Autostart is resuming the restart after an automatic close-down...";
const char kProgramWithoutWindow[] =
    "log Autostart finds the fax server program running without its window - waiting...";

std::string Text(const DueMoment& m) {
    char text[kMomentTextCapacity];
    FormatMoment(m, text);
    return text;
}

void BackupWorld(LocalTime start, const char* closeDay, const char* closeTime, const char* period) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.start = start;
    g_world.Set("AUTOCLOSE/LASTCLOSE", closeDay);
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", closeTime);
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", period);
    g_world.Set("SERVER/HWND", "4242");
    // A launch shows the server's window half a second later.
    g_world.launchStartsServerAfterMs = 500;
}

LocalTime Monday(int hour, int minute) { return {2026, 12, 14, hour, minute, 0, 1}; }
LocalTime Tuesday(int hour, int minute) { return {2026, 12, 15, hour, minute, 0, 2}; }
}  // namespace

TEST(DueMoment, FromTodayAndTheSchedule) {
    const struct {
        LocalTime today;
        const char* closeDay;
        const char* closeTime;
        const char* period;
        const char* due;
    } cases[] = {
        {Monday(9, 0), "MON", "22:30", "03:45", "2026/12/15 02:15"},    // past midnight: the next day
        {Monday(9, 0), "MON", "08:00", "00:30", "2026/12/14 08:30"},    // earlier today: today, due now
        {Tuesday(9, 0), "MON", "22:00", "01:00", "2026/12/21 23:00"},   // a day already past: next week
        {{2026, 12, 31, 20, 0, 0, 4}, "THU", "22:00", "03:00", "2027/01/01 01:00"},  // the year's end
        {{2026, 11, 30, 20, 0, 0, 1}, "MON", "23:00", "02:00", "2026/12/01 01:00"},  // a month's end
        {{2028, 2, 28, 20, 0, 0, 1}, "MON", "23:00", "02:00", "2028/02/29 01:00"},   // a leap day
        {{2027, 2, 28, 20, 0, 0, 0}, "SUN", "23:00", "02:00", "2027/03/01 01:00"},
        {Monday(9, 0), "", "22:00", "02:00", "2026/12/15 00:00"},        // no close day: from today
        {Monday(9, 0), "", "10:00", "49:00", "2026/12/16 11:00"},        // no close day, two midnights
        {Monday(9, 0), "MON", "10:00", "49:00", "2026/12/16 11:00"},     // more than a day
        {{2026, 12, 30, 9, 0, 0, 3}, "WED", "10:00", "168:00", "2026/12/30 10:00"},  // a whole week
        {{2026, 12, 31, 9, 0, 0, 4}, "", "23:00", "26:00", "2027/01/02 01:00"},
        {Monday(9, 0), "SUND", "22:00", "03:00", "never"},  // no day name
        {Monday(9, 0), "sun", "22:00", "03:00", "never"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.closeDay) + " " + c.closeTime + " + " + c.period);
        const RestartSchedule schedule = ComputeRestartSchedule(c.closeDay, c.closeTime, c.period);
        const DueMoment due = ComputeDueMoment(c.today, schedule);
        EXPECT_EQ(IsNeverDue(due) ? "never" : Text(due), c.due);
    }
}

// A close day that is no day name never comes, and nothing is recorded for it.
TEST(OwedRecord, NoneForACloseDayThatIsNoDayName) {
    for (const char* day : {"SUND", "sun", "Mon", "XYZ"}) {
        SCOPED_TRACE(day);
        BackupWorld(Monday(9, 0), day, "00:00", "00:00");
        g_world.Set("AUTOCLOSE/RESTARTDUE", "2026/12/14 00:00");  // nor does a record make it come
        g_world.Set("AUTOCLOSE/RESTARTDUEHWND", "4242");
        RunTicks(30);
        EXPECT_EQ(g_world.Count("launch "), 0);
        EXPECT_EQ(g_world.Count("write AUTOCLOSE/RESTARTDUE"), 0);
        EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 00:00...");
    }
}

TEST(DueMoment, OnlyARealDateAndTimeInItsOwnFormIsRead) {
    const struct {
        const char* text;
        bool read;
    } cases[] = {
        {"2026/12/14 23:45", true}, {"2028/02/29 00:00", true}, {"2027/02/29 00:00", false},
        {"2026/12/32 10:00", false}, {"2026/13/01 10:00", false}, {"2026/12/14 24:00", false},
        {"2026/12/14 23:60", false}, {"2026-12-14 23:45", false}, {"2026/12/14 23:45 ", false},
        {"2026/12/14", false},       {"", false},                 {"2026/1/14 23:45", false},
    };
    for (const auto& c : cases) {
        DueMoment m;
        EXPECT_EQ(ParseMoment(c.text, &m), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(Text(m), c.text);
        }
    }
}

// The record through every way a backup monitor can end.
TEST(OwedRecord, WrittenOnceAgreedKeptOrClearedByHowTheWaitEnds) {
    const struct {
        const char* name;
        void (*end)();
        bool kept;
    } cases[] = {
        {"Windows ends the session", [] { OnSessionEnding(); OnSessionEnded(); }, true},
        {"killed: nothing runs", [] {}, true},
        {"the operator's word", [] { SettleOwedRestart(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupWorld(Monday(21, 0), "MON", "21:00", "02:45");
        RunTicks(1);
        EXPECT_EQ(g_world.data.count("AUTOCLOSE/RESTARTDUE"), 0u);  // one read alone decides nothing
        RunTicks(20);
        EXPECT_EQ(g_world.Count("write AUTOCLOSE/RESTARTDUE="), 1);
        EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], "2026/12/14 23:45");
        EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUEHWND"], "4242");
        c.end();
        EXPECT_EQ(g_world.data.count("AUTOCLOSE/RESTARTDUE"), c.kept ? 1u : 0u);
        EXPECT_EQ(g_world.Count("launch "), 0);
    }
}

// An operator's word on a file that could not be read whole: the record may be
// there all the same. It goes once the file can be read and written, a few
// tries 100 ms apart; a file held throughout keeps it, and the log says why.
TEST(OwedRecord, SettledOnAFileNotReadWhole) {
    const DataFileState busy = DataFileState::Busy, empty = DataFileState::Empty, readable = DataFileState::Readable;
    const struct {
        const char* name;
        std::deque<DataFileState> reads;
        DataFileState after;
        bool removed;
    } cases[] = {
        {"busy a moment", {busy}, readable, true},
        {"empty a moment", {empty, empty}, readable, true},
        {"busy throughout", {}, busy, false},
        {"empty throughout", {}, empty, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupWorld(Monday(21, 0), "MON", "21:00", "02:45");
        g_world.Set("AUTOCLOSE/RESTARTDUE", "2026/12/14 23:45");
        g_world.dataFileReadStates = c.reads;
        g_world.dataFileState = c.after;
        SettleOwedRestart();
        EXPECT_EQ(g_world.data.count("AUTOCLOSE/RESTARTDUE"), c.removed ? 0u : 1u);
        EXPECT_EQ(g_world.Has("log Autostart cannot write the fax server data file - retrying..."), !c.removed);
        EXPECT_LE(g_world.pausedMs, 200);
    }
}

TEST(OwedRecord, ClearedByTheAbortOnAMissingPeriod) {
    BackupWorld(Monday(21, 0), "MON", "21:00", "02:45");
    g_world.Set("AUTOCLOSE/RESTARTDUE", "2026/12/14 23:45");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "NONE");
    RunTicks(5);
    EXPECT_EQ(g_world.Logs(), std::vector<std::string>{"No restart period specified - ABORTING..."});
    EXPECT_EQ(g_world.data.count("AUTOCLOSE/RESTARTDUE"), 0u);
    EXPECT_EQ(g_world.data.count("AUTOCLOSE/RESTARTDUEHWND"), 0u);
}

// A record is the restart owed by this close-down, not by one before it.
TEST(OwedRecord, HonouredOnlyForTheseKeysAndThisRunOfTheServer) {
    const struct {
        const char* name;
        const char* record;
        const char* recordHwnd;
        bool restartsNow;
    } cases[] = {
        {"due yesterday", "2026/12/14 23:45", "4242", true},
        {"due a week ago, the server not run since", "2026/12/07 23:45", "4242", true},
        {"the server ran since (another handle)", "2026/12/14 23:45", "777", false},
        {"another time of day (other keys)", "2026/12/14 23:40", "4242", false},
        {"another weekday", "2026/12/13 23:45", "4242", false},
        {"not a moment", "yesterday", "4242", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupWorld(Tuesday(0, 30), "MON", "21:00", "02:45");
        g_world.Set("AUTOCLOSE/RESTARTDUE", c.record);
        g_world.Set("AUTOCLOSE/RESTARTDUEHWND", c.recordHwnd);
        RunTicks(30);
        EXPECT_EQ(g_world.Count("launch "), c.restartsNow ? 1 : 0);
        if (c.restartsNow) {
            EXPECT_EQ(g_world.tick, 13);  // launched after the warm-up, ended once its window came
            EXPECT_TRUE(g_world.Has("write AUTOCLOSE/LASTSTART=MON"));
            EXPECT_TRUE(g_world.Has("write AUTOCLOSE/LASTSTARTDATE=2026/12/15"));
            EXPECT_EQ(g_world.data.count("AUTOCLOSE/RESTARTDUE"), 0u);
        } else {
            // Today's rule: next Monday, recorded in its place.
            EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], "2026/12/21 23:45");
            EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUEHWND"], "4242");
        }
    }
}

// A backup holding the file past midnight: the restart follows once it can be
// read, not a week later, whether the restart was known before the hold or the
// file was held from the start (the restart day counts from when the wait began).
TEST(OwedRecord, RestartHeldPastMidnightIsMadeOnceTheFileCanBeRead) {
    const struct {
        const char* name;
        LocalTime start;
        const char* closeTime;
        const char* period;
        int readableTicks, busyTicks;  // before 00:15 (or 00:04) on Tuesday
        bool overdueShown;
        const char* record;
    } cases[] = {
        {"known before the hold", Monday(23, 40), "21:00", "02:45", 60, 34 * 60, true, "2026/12/14 23:45"},
        {"held from the start", Monday(23, 4), "23:04", "00:18", 0, 60 * 60, false, "2026/12/14 23:22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupWorld(c.start, "MON", c.closeTime, c.period);
        RunTicks(c.readableTicks);
        g_world.dataFileState = DataFileState::Busy;
        RunTicks(c.busyTicks);
        EXPECT_EQ(g_world.Count("launch "), 0);
        EXPECT_EQ(g_world.texts[DialogLine::Status] == "Restart overdue - waiting for the data file...", c.overdueShown);
        g_world.dataFileState = DataFileState::Readable;
        RunTicks(5);
        EXPECT_EQ(g_world.Count("launch "), 1);
        EXPECT_TRUE(g_world.Has(std::string("write AUTOCLOSE/RESTARTDUE=") + c.record));
        EXPECT_TRUE(g_world.Has("write AUTOCLOSE/LASTSTARTDATE=2026/12/15"));
    }
}

// Recorded as made only once made: a failed launch and a reboot leave it owed.
TEST(OwedRecord, AFailedLaunchThenARebootLeavesTheRestartOwed) {
    BackupWorld(Monday(23, 44), "MON", "21:00", "02:45");
    g_world.launchFailures = 100;
    RunTicks(63);
    EXPECT_EQ(g_world.Count("launch "), 1);
    OnSessionEnding();
    OnSessionEnded();
    EXPECT_EQ(g_world.Count("write AUTOCLOSE/LASTSTART"), 0);
    EXPECT_TRUE(g_world.Has("write AUTOCLOSE/STARTUPDONE=23:45:00"));

    // Back at 00:20; a backup monitor is started again.
    g_world.nowMs += 35 * 60 * 1000;
    StartProgramAgain(static_cast<int>(RunMode::BackupMonitor));
    g_world.launchStartsServerAfterMs = 500;
    RunTicks(20);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_EQ(g_world.exitCode, 1);
}

TEST(OwedRecord, AProgramWithoutItsWindowAtTheDueMomentIsWaitedFor) {
    BackupWorld(Monday(23, 45), "MON", "21:00", "02:45");
    g_world.launchStartsServerAfterMs = 500;
    g_world.programStartsAt = 0;
    g_world.programEndsAt = 90 * 1000;  // the server hung in its close-down
    RunTicks(80);
    EXPECT_EQ(g_world.exitCode, -1);
    EXPECT_EQ(g_world.Count("launch "), 0);
    EXPECT_EQ(g_world.Count(kProgramWithoutWindow), 1);
    ASSERT_EQ(g_world.reportedEvents.size(), 1u);
    EXPECT_EQ(g_world.reportedEvents[0].type, EventType::Warning);
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Restart overdue - Velmora's program still runs...");
    EXPECT_EQ(g_world.Count("write AUTOCLOSE/STARTUPDONE"), 0);
    RunTicks(20);  // it ends at 90 s
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_EQ(g_world.exitCode, 1);
}

// The crash watch brings a backup monitor back for a restart still owed.
TEST(OwedRecord, CrashWatchResumesAnOwedRestartOncePerRecord) {
    const struct {
        const char* name;
        const char* mark;
        const char* record;
        bool roleTaken;
        int starts;  // over three checks
        int lines;
    } cases[] = {
        {"owed, the role free", "1", "2026/12/14 08:30", false, 3, 1},
        {"a backup monitor runs", "1", "2026/12/14 08:30", true, 0, 0},
        {"nothing recorded", "1", nullptr, false, 0, 0},
        {"the server's own record, another handle", "1", "2026/12/14 08:30*", false, 0, 0},
        {"a crash, not a close-down: restarted as a crash", "0", "2026/12/14 08:30", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
        g_world.registryHasHandle = true;
        g_world.registryHandle = 0x1234;
        g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", c.mark);
        g_world.Set("AUTOCLOSE/LASTCLOSE", "MON");
        g_world.Set("AUTOCLOSE/LASTCLOSETIME", "06:30");
        g_world.Set("AUTOCLOSE/RESTARTPERIOD", "02:00");
        g_world.Set("SERVER/HWND", "4242");
        if (c.record) {
            const std::string record = c.record;
            const bool otherHandle = record.back() == '*';
            g_world.Set("AUTOCLOSE/RESTARTDUE", otherHandle ? record.substr(0, record.size() - 1) : record);
            g_world.Set("AUTOCLOSE/RESTARTDUEHWND", otherHandle ? "1" : "4242");
        }
        g_world.serverStartRoleTaken = c.roleTaken;
        g_world.launchStartsServerAfterMs = 500;
        RunTicks(3 * 16);
        EXPECT_EQ(g_world.Count("startbackupmonitor"), c.starts);
        EXPECT_EQ(g_world.Count(kResuming), c.lines);
        if (c.mark[0] == '1') {
            EXPECT_EQ(g_world.Count("launch "), 0);
        }
    }
}

// A server started by hand since the close-down owes nothing: its handle is
// never recorded, however the wait ends.
TEST(OwedRecord, NothingRecordedBesideAServerStartedByHand) {
    const struct {
        const char* name;
        bool windowYet;
        const char* handle;  // published since the backup monitor's first read
    } cases[] = {
        {"its window there", true, "5555"},
        {"its program only, its window still to come", false, "5555"},
        {"its window there, started before the backup monitor", true, "4242"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupWorld(Monday(21, 0), "MON", "21:00", "02:45");
        g_world.Set("AUTOCLOSE/RESTARTDUE", "2026/12/14 23:45");
        g_world.Set("AUTOCLOSE/RESTARTDUEHWND", "4242");
        RunTicks(5);
        // Started by hand: it publishes another handle.
        g_world.Set("SERVER/HWND", c.handle);
        g_world.programStartsAt = g_world.nowMs;
        if (c.windowYet) g_world.ServerRunsFromNow();
        RunTicks(20);
        EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUEHWND"], "4242");
        EXPECT_EQ(g_world.Count("write AUTOCLOSE/RESTARTDUE"), 0);
    }
}
