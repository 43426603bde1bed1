// A week of simulated time against a server that crashes, closes down properly
// and closes down for backups, checking what an operator relies on overnight.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "app/command_line.h"
#include "fake_edge.h"

namespace {
// One tick is one simulated second, which makes 604800 ticks.
const int kWeekTicks = 7 * 24 * 3600;
// The longest time allowed from a crash to its launch, in ticks. It matches the 15 ticks between
// two checks of the crash watch.
const int kCheckInterval = 15;

// Indexed by day of the week with Sunday as 0, the same numbering as LocalTime's dayOfWeek.
const char* kDayNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// Delay before a launched server shows its window; -1: it never does.
int64_t RandomStartDelay(std::mt19937& rng) {
    // One launch in ten never shows a window and one shows it at once; the rest take 100 to 3099
    // ms, well inside the 10 s for which the crash watch probes, so each of those must give a
    // success line.
    const int pick = static_cast<int>(rng() % 10);
    if (pick == 0) return -1;
    if (pick == 1) return 0;
    return 100 + static_cast<int64_t>(rng() % 3000);
}
}  // namespace

TEST(SimulatedWeek, CrashWatchRestartsImproperCloseDownsOnly) {
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x2A;
    g_world.ServerRunsFromNow();
    // A launched server that never shows its window ends at once.
    g_world.launchedProgramRunsMs = 0;
    // The seed is fixed and mt19937's sequence is set by the C++ standard, so a failure comes back
    // on the same tick in every run.
    std::mt19937 rng(20261216);

    // The test's own idea of the server, kept apart from the program's, so that each launch can be
    // judged against what really happened.
    enum State { Running, Crashed, ClosedProperly } state = Running;
    int crashedAtTick = 0, reopenAtTick = 0;
    int crashes = 0, launches = 0, expectedSuccessLines = 0;
    size_t seen = 0;
    for (int tick = 1; tick <= kWeekTicks; ++tick) {
        const bool windowThere = g_world.nowMs >= g_world.serverAppearsAt &&
                                 g_world.nowMs < g_world.serverGoesAt;
        if (state == Running && windowThere) {
            // A crash has 6 chances in 20000 per tick and a proper close-down 3, which gives at
            // most about 180 crashes expected in the week.
            const uint32_t dice = rng() % 20000;
            if (dice < 6) {
                g_world.ServerGoneFromNow();
                state = Crashed;
                crashedAtTick = tick;
                ++crashes;
            } else if (dice < 9) {
                // The mark is set before the window goes, so the crash watch cannot see the window
                // gone without it.
                g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
                g_world.ServerGoneFromNow();
                state = ClosedProperly;
                reopenAtTick = tick + 30 + static_cast<int>(rng() % 3000);
            }
        } else if (state == ClosedProperly && tick >= reopenAtTick) {
            g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "0");
            g_world.ServerRunsFromNow();
            state = Running;
        }
        // Drawn before the tick, so that the loop below knows which delay a launch made in this
        // tick was given.
        const int64_t delay = RandomStartDelay(rng);
        g_world.launchStartsServerAfterMs = delay;

        // A return of 1 means the tick really ran, so the program has not quit.
        ASSERT_EQ(RunTicks(1), 1);
        for (; seen < g_world.events.size(); ++seen) {
            if (g_world.events[seen].compare(0, 7, "launch ") != 0) continue;
            ++launches;
            ASSERT_EQ(state, Crashed) << "a restart without an improper close-down, tick " << tick;
            // The worst case is a crash just after a check. With checks on 31 and 46, a crash
            // before tick 32 is found on 46 and confirmed and restarted on 47, which is 15 ticks.
            ASSERT_LE(tick - crashedAtTick, kCheckInterval) << "a crash left unnoticed too long";
            // With a delay of 0 the first probe already finds the window, and then no success line
            // is written.
            if (delay > 0) ++expectedSuccessLines;
            if (delay >= 0) {
                state = Running;
            } else {
                crashedAtTick = tick;  // still gone: the next check must launch again
            }
        }
    }
    // Guards against a week so quiet that the checks above prove nothing.
    EXPECT_GT(crashes, 10);
    EXPECT_EQ(g_world.exitCode, -1);
    // Every action has its log lines and its mark in the data file.
    EXPECT_EQ(g_world.Count("write SAFETYSTART/RESTARTED=1"), launches);
    EXPECT_EQ(g_world.Count("flush"), launches);
    EXPECT_EQ(g_world.Count("log Autostart has identified improper fax server closedown..."), launches);
    EXPECT_EQ(g_world.Count("log Autostart is restarting fax server system..."), launches);
    EXPECT_EQ(g_world.Count("log Autostart HAS restarted fax server successfully..."), expectedSuccessLines);
}

TEST(SimulatedWeek, BackupRestartsOnTimeAndOncePerDay) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.start = {2026, 12, 13, 0, 0, 0, 0};  // Sunday midnight
    g_world.ServerRunsFromNow();
    std::mt19937 rng(7);

    for (int day = 0; day < 7; ++day) {
        SCOPED_TRACE("day " + std::to_string(day));
        const int64_t midnightMs = static_cast<int64_t>(day) * 86400 * 1000;
        // The close is at 19:59 at the latest and the period is 4 hours at most, so the restart is
        // due by 23:59 and never falls on the next day.
        const int closeMinute = static_cast<int>(rng() % (20 * 60));
        const int periodMinutes = 1 + static_cast<int>(rng() % (4 * 60));
        char closeTime[16], period[16];
        std::snprintf(closeTime, sizeof closeTime, "%02d:%02d", closeMinute / 60, closeMinute % 60);
        // The hour has no leading zero here, so 61 minutes is written as 1:01, while the close
        // time is always padded.
        std::snprintf(period, sizeof period, "%d:%02d", periodMinutes / 60, periodMinutes % 60);

        // The server records its close-down, leaves, and starts the utility.
        g_world.nowMs = midnightMs + static_cast<int64_t>(closeMinute) * 60 * 1000 + 500;
        g_world.Set("AUTOCLOSE/LASTCLOSE", kDayNames[day]);
        g_world.Set("AUTOCLOSE/LASTCLOSETIME", closeTime);
        g_world.Set("AUTOCLOSE/RESTARTPERIOD", period);
        g_world.ServerGoneFromNow();
        // Starts the program afresh on the data file as it stands; the counts below cover this run
        // alone.
        StartProgramAgain(static_cast<int>(RunMode::BackupMonitor));
        // The launch shows the server's window half a second later.
        LocalTime at = {};
        // Set again for each day, because it stores the launch time in that day's own variable.
        g_world.onLaunch = [&at] {
            at = SimulatedLocalTime();
            g_world.serverAppearsAt = g_world.nowMs + 500;
            g_world.serverGoesAt = INT64_MAX;
            return true;
        };
        // Six hours outlast the longest period of four, so the restart falls inside this run.
        RunTicks(6 * 3600);

        ASSERT_EQ(g_world.exitCode, 1);
        ASSERT_EQ(g_world.Count("launch "), 1);
        const int dueMinute = closeMinute + periodMinutes;
        EXPECT_EQ(at.dayOfWeek, day);
        EXPECT_EQ(at.hour * 60 + at.minute, dueMinute) << "restarted at the wrong minute";
        EXPECT_EQ(g_world.data["AUTOCLOSE/LASTSTART"], kDayNames[day]);
        EXPECT_EQ(g_world.Logs(), (std::vector<std::string>{
                                      "Autostart is restarting fax server system after specified delay period...",
                                      "Autostart is now closing down..."}));

        // Started again on the same day, it must not restart a second time.
        g_world.ServerGoneFromNow();
        StartProgramAgain(static_cast<int>(RunMode::BackupMonitor));
        // All 3600 ticks run, so the program stays up and waits instead of quitting.
        EXPECT_EQ(RunTicks(3600), 3600);
        EXPECT_EQ(g_world.Count("launch "), 0);
        EXPECT_EQ(g_world.events.size(), 0u);
        g_world.ServerRunsFromNow();
    }
}
