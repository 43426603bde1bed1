/*
 * Checks that launches and log lines are held back while a Windows session is about to end, go
 * ahead once the end is cancelled, and stop for good once the session has ended. The tests share
 * g_world, a simulated machine: ResetWorld picks the run mode, fields and keys set the scene,
 * RunTicks moves time on, and the recorded events are compared. OnSessionEnding starts the hold;
 * after it comes either OnSessionEndCancelled, which lifts it, or OnSessionEnded, which ends the
 * run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/restart_now.h"
#include "fake_edge.h"
#include "supervision/session.h"
#include "supervision/tick.h"

namespace {
// The crash watch, the scheduled restart and Restart now launch by full path, while the auto start
// launches by bare name, so this event also tells which of them acted.
const char kFullPathLaunch[] = "launch C:\\FAX\\FAXSERVER.EXE";

// A backup close-down on Monday whose restart is due from 08:30 (the fake's clock starts at 09:00).
void SetRestartDueAt0830() {
    // Closed at 08:00 with a period of 00:30 gives 08:30, already half an hour past on the fake's
    // clock, so the restart is overdue from the first tick. The launched server shows its window
    // after 500 ms.
    g_world.launchStartsServerAfterMs = 500;
    g_world.Set("AUTOCLOSE/LASTCLOSE", "MON");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", "08:00");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "00:30");
}
}  // namespace

TEST(SessionEnding, CrashFoundMeanwhileWaitsForTheSessionToGoOn) {
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    OnSessionEnding();
    RunTicks(40);
    // Found on tick 16 and on every tick after it, but nothing is started or marked.
    EXPECT_EQ(g_world.handleLookupTicks.front(), 16);
    // Ticks 16 to 40 make 25 lookups. A held crash is looked at on every tick, not at the usual
    // interval, which is why one tick after the cancel is enough to restart.
    EXPECT_EQ(g_world.handleLookupTicks.size(), 25u);
    EXPECT_TRUE(g_world.events.empty());

    OnSessionEndCancelled();
    RunTicks(1);
    EXPECT_EQ(g_world.events,
              (std::vector<std::string>{"write SAFETYSTART/RESTARTED=1", "flush",
                                        "log Autostart has identified improper fax server closedown...",
                                        "log Autostart is restarting fax server system...",
                                        kFullPathLaunch}));
}

TEST(SessionEnding, ScheduledRestartWaits) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    SetRestartDueAt0830();
    OnSessionEnding();
    RunTicks(30);
    EXPECT_EQ(g_world.exitCode, -1);
    // Only the owed restart's record, which outlives the session.
    EXPECT_EQ(g_world.events, (std::vector<std::string>{"write AUTOCLOSE/RESTARTDUEHWND=",
                                                        "write AUTOCLOSE/RESTARTDUEUTC=2026/12/14 07:30",
                                                        "write AUTOCLOSE/RESTARTDUEBY=S-1-5-21-1-2-3-1001:1", "write AUTOCLOSE/RESTARTDUE=2026/12/14 08:30"}));
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 08:30...");

    OnSessionEndCancelled();
    RunTicks(1);
    EXPECT_TRUE(g_world.Has(kFullPathLaunch));
    RunTicks(2);  // the window, then the read that shows the keys written after it
    EXPECT_EQ(g_world.exitCode, 1);
}

TEST(SessionEnding, NoAutoStartNorRestartNow) {
    ResetWorld(static_cast<int>(RunMode::AutoServerStart));
    OnSessionEnding();
    RunTicks(5);
    RestartServerNow();
    // Without the hold the auto start launches on its second tick, so five ticks are enough to
    // show that it waits.
    EXPECT_TRUE(g_world.events.empty());
    // No pause at all means that Restart now returned before its wait for the old server.
    EXPECT_EQ(g_world.pausedMs, 0);

    OnSessionEndCancelled();
    RestartServerNow();
    EXPECT_TRUE(g_world.Has(kFullPathLaunch));
}

TEST(SessionEnding, EndedClosesDownWithoutTouchingTheDataFile) {
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    RunTicks(3);
    OnSessionEnding();
    OnSessionEnded();
    // The list is compared whole, so a single write or flush on the way out would fail the test.
    EXPECT_EQ(g_world.events,
              (std::vector<std::string>{"stoptimer", "log Autostart is closing down with Windows...",
                                        "quit 0"}));
    EXPECT_EQ(g_world.exitCode, 0);
}

// Windows already ending the session counts as the hold, before the query comes.
TEST(SessionEnding, WindowsEndingTheSessionHoldsEveryStart) {
    // Each mode has its own reason to launch, so each hold is tested on its own; a published
    // handle is needed only for the crash watch.
    const struct {
        RunMode mode;
        bool registryHandle;
    } cases[] = {
        {RunMode::PermanentMonitor, true},
        {RunMode::BackupMonitor, false},
        {RunMode::AutoServerStart, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ResetWorld(static_cast<int>(c.mode));
        g_world.registryHasHandle = c.registryHandle;
        g_world.registryHandle = 0x1234;
        SetRestartDueAt0830();
        g_world.windowsEndsSessionAt = 0;
        RunTicks(40);
        RestartServerNow();
        // Count matches the start of an event, and counts cannot be negative, so a sum of 0 means
        // that each is 0. The RESTARTDUE records are left out of the sum, as a backup monitor may
        // write them during the hold.
        EXPECT_EQ(g_world.Count("launch ") + g_world.Count("log ") + g_world.Count("write SAFETYSTART") +
                      g_world.Count("write RACS") + g_world.Count("write AUTOCLOSE/LAST") +
                      g_world.Count("write AUTOCLOSE/STARTUPDONE") + g_world.Count("remove "),
                  0);
        EXPECT_EQ(g_world.exitCode, -1);
    }
}

TEST(SessionEnding, PendingRetryHeldUntilTheSessionGoesOn) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    SetRestartDueAt0830();
    g_world.launchFailures = 1;
    // The restart is first tried on tick 11, when the warm-up is over, and that one launch fails.
    RunTicks(11);
    EXPECT_EQ(g_world.Count("launch "), 1);
    OnSessionEnding();
    RunTicks(30);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_EQ(g_world.exitCode, -1);
    OnSessionEndCancelled();
    RunTicks(5);
    EXPECT_EQ(g_world.Count("launch "), 2);
    // The second launch works, and the failure line is still there once: the hold does not make
    // the retry a new outage.
    EXPECT_EQ(g_world.Count("log Autostart could not start"), 1);
    RunTicks(2);
    EXPECT_EQ(g_world.exitCode, 1);
}

// The waits answer the system: a session that ends inside one ends the wait
// there, and nothing more is launched, written or said after its line, not
// even for a window that comes right after.
TEST(SessionEnding, AnEndInsideAWaitEndsTheWait) {
    struct Case {
        const char* wait;
        RunMode mode;
        std::function<void()> setUp;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"the auto start's wait for its server's window", RunMode::AutoServerStart,
         [] { g_world.launchStartsServerAfterMs = 2500; }, [] { RunTicks(10); }},
        {"the crash watch's wait for its server's window", RunMode::PermanentMonitor,
         [] {
             g_world.registryHasHandle = true;
             g_world.registryHandle = 0x1234;
             g_world.launchStartsServerAfterMs = 2500;
         },
         [] { RunTicks(40); }},
        {"Restart now's wait for the old server to go", RunMode::BackupMonitor,
         [] { g_world.ServerClosesFromNow(3000); }, [] { RestartServerNow(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        ResetWorld(static_cast<int>(c.mode));
        // The set-up must follow ResetWorld, which would otherwise wipe it.
        c.setUp();
        // Only the waits pause, and only there is the end handled: 1.5 s into the wait.
        g_world.duringPause = [] {
            // The pause hook can run again after the end, so the SessionHasEnded check lets the
            // session end only once.
            if (g_world.pausedMs >= 1500 && !SessionHasEnded()) {
                OnSessionEnding();
                OnSessionEnded();
            }
        };
        c.act();
        ASSERT_TRUE(SessionHasEnded());
        const std::vector<std::string> logs = g_world.Logs();
        ASSERT_FALSE(logs.empty());
        EXPECT_EQ(logs.back(), "Autostart is closing down with Windows...");
        EXPECT_EQ(g_world.events.back(), "quit 0");
        EXPECT_EQ(g_world.exitCode, 0);
        // The windows would come at 2500 ms and the old server would go at 3000 ms, so a shorter
        // pause proves that the end of the session cut the wait short.
        EXPECT_LT(g_world.pausedMs, 2500);
    }
}
