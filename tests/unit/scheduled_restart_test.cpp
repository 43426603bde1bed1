#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "fake_edge.h"
#include "supervision/restart_schedule.h"
#include "supervision/scheduled_restart.h"

namespace {
const char kRestartLine[] =
    "log Autostart is restarting fax server system after specified delay period...";

// Backup monitor, started at the given local time, with these close-down keys.
void BackupWorld(LocalTime start, const char* closeDay, const char* closeTime, const char* period) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.start = start;
    // A launch shows the server's window half a second later.
    g_world.launchStartsServerAfterMs = 500;
    if (closeDay) g_world.Set("AUTOCLOSE/LASTCLOSE", closeDay);
    if (closeTime) g_world.Set("AUTOCLOSE/LASTCLOSETIME", closeTime);
    if (period) g_world.Set("AUTOCLOSE/RESTARTPERIOD", period);
}

// The last field is the weekday counted from Sunday as 0. It has to agree with the date, because
// the close day is matched by its name.
LocalTime Monday(int hour, int minute) { return {2026, 12, 14, hour, minute, 0, 1}; }
}  // namespace

TEST(RestartSchedule, Arithmetic) {
    // Minutes are summed and carried first, then hours, then days. In the first row 30 + 45 = 75
    // gives minute 15 and carries 1, and 22 + 3 + 1 = 26 gives hour 2 one day on, TUE. In the last
    // row each sum is 4294967294: minute 14 with 71582788 hours carried, then hour 18 and
    // 181939586 days, which is 3 past whole weeks, so MON becomes THU.
    const struct {
        const char* closeDay;
        const char* closeTime;
        const char* period;
        const char* day;
        int32_t hour, minute;
    } cases[] = {
        {"MON", "22:30", "03:45", "TUE", 2, 15},  // the minute carry, then the day wrap
        {"FRI", "22:00", "02:00", "SAT", 0, 0},
        {"", "22:00", "02:00", "", 24, 0},        // no close day: no wrap, never due
        {"MON", "10:59", "00:59", "MON", 11, 58},
        {"SAT", "23:00", "01:00", "SUN", 0, 0},
        {"MON", "10:00", "49:00", "WED", 11, 0},  // more than one midnight keeps its days
        {"SUN", "00:00", "168:00", "SUN", 0, 0},  // a whole week
        {"", "10:00", "49:00", "", 59, 0},
        {"MON", "10:00", "00:150", "MON", 12, 30},  // whole hours in the minute sum carry
        {"SUND", "22:00", "03:00", "SUND", 1, 0},   // not a day name: stays, hour still reduced
        {"sun", "22:00", "03:00", "sun", 1, 0},
        {"MON", " 7:5x", "1:0", "MON", 8, 5},
        {"MON", "7", "2", "MON", 9, 0},             // no colon: whole hours
        {"MON", "07:30", "abc", "MON", 7, 30},
        {"MON", "-5:-30", "30:100", "TUE", 2, 10},  // signs mixed: carries as the plain sums do
        {"MON", "2147483647:2147483647", "2147483647:2147483647", "THU", 18, 14},  // sums past 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.closeDay) + " " + c.closeTime + " + " + c.period);
        RestartSchedule s = ComputeRestartSchedule(c.closeDay, c.closeTime, c.period);
        EXPECT_STREQ(s.day, c.day);
        EXPECT_EQ(s.hour, c.hour);
        EXPECT_EQ(s.minute, c.minute);
    }
}

TEST(RestartSchedule, ExtremeNumbersStayDefined) {
    RestartSchedule s = ComputeRestartSchedule("MON", "2147483647:2147483647", "2147483647:2147483647");
    EXPECT_GE(s.hour, 0);
    EXPECT_LT(s.hour, 24);
    EXPECT_GE(s.minute, 0);
    EXPECT_LT(s.minute, 60);
    // Each pair sums to -4294967296, which would wrap to 0 in 32 bits. With no close day nothing
    // is reduced to a time of day, and both fields stop at the lowest int32_t instead.
    s = ComputeRestartSchedule("", "-2147483648:-2147483648", "-2147483648:-2147483648");
    EXPECT_EQ(s.hour, INT32_MIN);
    EXPECT_EQ(s.minute, INT32_MIN);
}

TEST(GetDayName, BothTables) {
    // Three letters and the terminator fill the buffer exactly. Days count from Sunday as 0; a
    // last argument of 1 gives capitals, the form the close-down keys use, and 0 gives mixed case.
    char name[4];
    GetDayName(name, 3, 1);
    EXPECT_STREQ(name, "WED");
    GetDayName(name, 3, 0);
    EXPECT_STREQ(name, "Wed");
    GetDayName(name, 0, 1);
    EXPECT_STREQ(name, "SUN");
    GetDayName(name, 6, 0);
    EXPECT_STREQ(name, "Sat");
}

TEST(ScheduledRestart, DueLaterInTheHourThanTheRestartMinute) {
    BackupWorld(Monday(14, 5), "MON", "13:00", "00:30");
    // The warm-up holds it back until tick 11; the window comes before tick 12,
    // which writes the keys that say the restart was made; tick 13 reads them.
    EXPECT_EQ(RunTicks(100), 13);
    // Recorded on the second read, made as the last restart once the server's window is there.
    EXPECT_EQ(g_world.events,
              (std::vector<std::string>{"write AUTOCLOSE/RESTARTDUEHWND=",
                                        "write AUTOCLOSE/RESTARTDUEUTC=2026/12/14 12:30",
                                        "write AUTOCLOSE/RESTARTDUEBY=S-1-5-21-1-2-3-1001:1", "write AUTOCLOSE/RESTARTDUE=2026/12/14 13:30",
                                        "write AUTOCLOSE/STARTUPDONE=14:05:11",
                                        "write RACS/AUTOSTARTOCCURED=1", kRestartLine,
                                        "launch C:\\FAX\\FAXSERVER.EXE",
                                        "write AUTOCLOSE/LASTSTART=MON",
                                        "write AUTOCLOSE/LASTSTARTDATE=2026/12/14",
                                        "remove AUTOCLOSE/RESTARTDUE",
                                        "remove AUTOCLOSE/RESTARTDUEHWND",
                                        "remove AUTOCLOSE/RESTARTDUEUTC", "remove AUTOCLOSE/RESTARTDUEBY", "stoptimer",
                                        "log Autostart is now closing down...", "hidedialog",
                                        "quit 1"}));
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 13:30...");
    EXPECT_EQ(g_world.texts[DialogLine::CloseDown], "Velmora was closed down at 13:00...");
}

TEST(ScheduledRestart, NotDueOneMinuteBefore) {
    BackupWorld(Monday(13, 29), "MON", "13:00", "00:30");
    RunTicks(59);
    EXPECT_EQ(g_world.Count("launch "), 0);
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 13:30...");
    RunTicks(1);  // 13:30:00
    EXPECT_TRUE(g_world.Has("launch C:\\FAX\\FAXSERVER.EXE"));
    // The run ends once the window is there and a read shows the keys written after it.
    RunTicks(1);
    EXPECT_EQ(g_world.exitCode, -1);
    RunTicks(1);
    EXPECT_EQ(g_world.exitCode, 1);
}

TEST(ScheduledRestart, StatusLinesOnlyWhenNotDue) {
    const struct {
        const char* name;
        LocalTime start;
        const char* lastStart;
        const char* lastStartDate;
        std::vector<std::string> events;
    } cases[] = {
        // Made today: nothing is owed, nothing recorded.
        {"restart already made today", Monday(14, 0), "MON", "2026/12/14", {}},
        // A restart day already past: that day next week, recorded as owed.
        {"another day", {2026, 12, 15, 14, 0, 0, 2}, nullptr, nullptr,
         {"write AUTOCLOSE/RESTARTDUEHWND=", "write AUTOCLOSE/RESTARTDUEUTC=2026/12/21 10:00",
          "write AUTOCLOSE/RESTARTDUEBY=S-1-5-21-1-2-3-1001:1", "write AUTOCLOSE/RESTARTDUE=2026/12/21 11:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupWorld(c.start, "MON", "10:00", "01:00");
        if (c.lastStart) g_world.Set("AUTOCLOSE/LASTSTART", c.lastStart);
        if (c.lastStartDate) g_world.Set("AUTOCLOSE/LASTSTARTDATE", c.lastStartDate);
        EXPECT_EQ(RunTicks(30), 30);
        EXPECT_EQ(g_world.events, c.events);
        EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 11:00...");
        EXPECT_EQ(g_world.texts[DialogLine::CloseDown], "Velmora was closed down at 10:00...");
    }
}

// The last restart's day name comes round every week; only the same date holds a restart back.
TEST(ScheduledRestart, LastStartHoldsBackOnItsDateOnly) {
    // Both keys have to match: LASTSTART the restart day and LASTSTARTDATE today's date. The TUE
    // row carries today's date and still restarts, because the restart day is MON.
    const struct {
        const char* lastStart;
        const char* lastStartDate;  // nullptr: not in the file
        bool restarts;
    } cases[] = {
        {"MON", "2026/12/14", false},  // made today
        {"MON", "2026/12/07", true},   // a week ago, on the same weekday
        {"MON", nullptr, true},        // written before the date was: the day name alone
        {"MON", "NONE", true},
        {"TUE", "2026/12/14", true},
        {"", "2026/12/14", true},      // a restart without a close day holds nothing back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lastStart) + " " + (c.lastStartDate ? c.lastStartDate : "(none)"));
        BackupWorld(Monday(14, 0), "MON", "10:00", "01:00");
        g_world.Set("AUTOCLOSE/LASTSTART", c.lastStart);
        if (c.lastStartDate) g_world.Set("AUTOCLOSE/LASTSTARTDATE", c.lastStartDate);
        RunTicks(30);
        EXPECT_EQ(g_world.Count("launch "), c.restarts ? 1 : 0);
        if (c.restarts) {
            // Today's date replaces the old one, so another backup monitor started later the same
            // day finds this restart already made.
            EXPECT_TRUE(g_world.Has("write AUTOCLOSE/LASTSTARTDATE=2026/12/14"));
        }
    }
}

TEST(ScheduledRestart, ServerAlreadyRunningWhenDue) {
    BackupWorld(Monday(14, 0), "MON", "10:00", "01:00");
    g_world.ServerRunsFromNow();
    RunTicks(20);
    // A running server is owed nothing: no record, and the wait ends at the due moment.
    EXPECT_EQ(g_world.events, (std::vector<std::string>{"hidedialog", "quit 0"}));
    // Exit code 0 marks a wait that ended beside a running server, where 1 marks a restart made.
    // This way out hides the dialog and quits without stopping the timer first.
    EXPECT_EQ(g_world.exitCode, 0);
    EXPECT_FALSE(g_world.timerStopped);
}

TEST(ScheduledRestart, NoCloseDayRestartsAnyDayAndWritesEmptyLastStart) {
    // NONE counts as no close day. 10:00 + 01:00 is already past at 14:00 on this Thursday, so the
    // restart comes as soon as the warm-up is over.
    BackupWorld({2026, 12, 17, 14, 0, 0, 4}, "NONE", "10:00", "01:00");
    RunTicks(20);
    EXPECT_TRUE(g_world.Has("write AUTOCLOSE/LASTSTART="));
    EXPECT_EQ(g_world.exitCode, 1);
}

// Without a close day the hours past midnight count from the day the wait began.
TEST(ScheduledRestart, PastMidnightWithoutCloseDayComesTheNextDay) {
    // Without a close day 22:00 + 02:00 stays at hour 24, which puts the due moment on the next
    // date while the status line shows 00:00. Tick 119 is 23:59:59 and tick 120 is midnight.
    BackupWorld(Monday(23, 58), "NONE", "22:00", "02:00");
    RunTicks(119);
    EXPECT_EQ(g_world.Count("launch "), 0);
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 00:00...");
    EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], "2026/12/15 00:00");
    RunTicks(2);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_TRUE(g_world.Has("write AUTOCLOSE/LASTSTART="));
}

TEST(ScheduledRestart, RestartOnTheNextDayAfterMidnight) {
    // 22:30 + 01:30 reaches midnight, so the restart day is TUE. LASTSTART has to name that day
    // and not the close day, or the restart would not be known as made.
    BackupWorld(Monday(23, 59), "MON", "22:30", "01:30");
    RunTicks(59);
    EXPECT_EQ(g_world.Count("launch "), 0);
    RunTicks(2);
    EXPECT_TRUE(g_world.Has("write AUTOCLOSE/LASTSTART=TUE"));
}

TEST(ScheduledRestart, AbortsOnTheSecondReadThatFindsAKeyMissing) {
    const struct {
        const char* closeTime;
        const char* period;
        const char* line;
    } cases[] = {
        {nullptr, "01:00", "log No close time specified - ABORTING..."},
        {"NONE", "01:00", "log No close time specified - ABORTING..."},
        {"", "01:00", "log No close time specified - ABORTING..."},
        {"10:00", nullptr, "log No restart period specified - ABORTING..."},
        {"10:00", "NONE", "log No restart period specified - ABORTING..."},
        {"10:00", "", "log No restart period specified - ABORTING..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        BackupWorld(Monday(14, 0), "MON", c.closeTime, c.period);
        // A key that is absent, NONE or empty counts as missing. The first such read changes
        // nothing and the second ends the program on tick 2, without waiting for the warm-up.
        EXPECT_EQ(RunTicks(30), 2);
        EXPECT_EQ(g_world.events, (std::vector<std::string>{c.line, "closedown", "quit 0"}));
        EXPECT_EQ(g_world.texts.count(DialogLine::Status), 0u);
    }
}

TEST(ScheduledRestart, KeysReadAfreshEachTick) {
    BackupWorld(Monday(14, 0), "MON", "10:00", "08:00");
    RunTicks(12);
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 18:00...");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "01:00");
    RunTicks(1);  // read once, then read again the same
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 11:00...");
    EXPECT_EQ(g_world.exitCode, -1);
    RunTicks(1);
    EXPECT_TRUE(g_world.Has("launch C:\\FAX\\FAXSERVER.EXE"));
    RunTicks(2);
    EXPECT_EQ(g_world.exitCode, 1);
}

TEST(ScheduledRestart, FailedLaunchIsTriedAgainEveryFiveTicksUntilItStarts) {
    // The due tick 11, where the first launch fails; the second fails silently.
    BackupWorld(Monday(14, 5), "MON", "13:00", "00:30");
    g_world.launchFailures = 2;
    RunTicks(11);
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Could not start Velmora - retrying...");
    RunTicks(5);
    EXPECT_EQ(g_world.exitCode, -1);
    EXPECT_FALSE(g_world.timerStopped);
    EXPECT_EQ(g_world.Count("launch "), 2);
    g_world.texts.clear();
    g_world.Set("AUTOCLOSE/LASTSTART", "NONE");  // not read again while pending
    RunTicks(100);
    const std::string launch = "launch C:\\FAX\\FAXSERVER.EXE";
    EXPECT_EQ(g_world.events,
              (std::vector<std::string>{"write AUTOCLOSE/RESTARTDUEHWND=",
                                        "write AUTOCLOSE/RESTARTDUEUTC=2026/12/14 12:30",
                                        "write AUTOCLOSE/RESTARTDUEBY=S-1-5-21-1-2-3-1001:1", "write AUTOCLOSE/RESTARTDUE=2026/12/14 13:30",
                                        "write AUTOCLOSE/STARTUPDONE=14:05:11",
                                        "write RACS/AUTOSTARTOCCURED=1", kRestartLine, launch,
                                        "log Autostart could not start the fax server - retrying...",
                                        launch, launch, "write AUTOCLOSE/LASTSTART=MON",
                                        "write AUTOCLOSE/LASTSTARTDATE=2026/12/14",
                                        "remove AUTOCLOSE/RESTARTDUE",
                                        "remove AUTOCLOSE/RESTARTDUEHWND",
                                        "remove AUTOCLOSE/RESTARTDUEUTC", "remove AUTOCLOSE/RESTARTDUEBY", "stoptimer",
                                        "log Autostart is now closing down...", "hidedialog",
                                        "quit 1"}));
    EXPECT_EQ(g_world.tick, 23);  // attempts on ticks 11, 16 and 21, the end two ticks later
    EXPECT_TRUE(g_world.texts.count(DialogLine::Clock));
    EXPECT_EQ(g_world.texts.count(DialogLine::Status), 0u);  // the status lines stand
}

TEST(ScheduledRestart, PendingRetryFindsTheServerStartedMeanwhile) {
    // The launch on tick 11 fails and the server appears after tick 13. The next attempt, on tick
    // 16, looks for a server before launching, so no second one is started and the exit code is 0.
    BackupWorld(Monday(14, 5), "MON", "13:00", "00:30");
    g_world.launchFailures = 1;
    RunTicks(13);
    g_world.ServerRunsFromNow();
    RunTicks(10);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_EQ(g_world.tick, 16);
    EXPECT_EQ(g_world.exitCode, 0);
    EXPECT_EQ(g_world.events.back(), "quit 0");
}
