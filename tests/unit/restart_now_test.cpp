#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/restart_now.h"
#include "fake_edge.h"
#include "supervision/tick.h"

namespace {
const char kOnRequest[] = "log Autostart is restarting fax server system on request...";
}  // namespace

// The line comes before the launch, so a launch that hangs or fails is still told.
TEST(RestartNow, NoServerLaunchesAtOnce) {
    const std::vector<std::string> launched = {"write RACS/AUTOSTARTOCCURED=1", kOnRequest,
                                               "launch C:\\FAX\\FAXSERVER.EXE"};
    const std::vector<std::string> ended = {"stoptimer", "destroydialog", "quit 2"};
    const struct {
        RunMode mode;
        bool ends;  // every mode but the crash watch ends with exit code 2
    } cases[] = {
        {RunMode::BackupMonitor, true},
        {RunMode::AutoServerStart, true},
        {RunMode::PermanentMonitor, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ResetWorld(static_cast<int>(c.mode));
        RestartServerNow();
        std::vector<std::string> expected = launched;
        if (c.ends) expected.insert(expected.end(), ended.begin(), ended.end());
        EXPECT_EQ(g_world.events, expected);
        EXPECT_EQ(g_world.pausedMs, 0);
    }
}

TEST(RestartNow, WaitsForAClosingServer) {
    ResetWorld(static_cast<int>(RunMode::AutoServerStart));
    g_world.ServerRunsFromNow();
    g_world.serverGoesAt = 3000;
    RestartServerNow();
    EXPECT_EQ(g_world.pausedMs, 3000);
    EXPECT_TRUE(g_world.Has("launch C:\\FAX\\FAXSERVER.EXE"));
    EXPECT_EQ(g_world.exitCode, 2);
}

TEST(RestartNow, ServerThatStaysIsLeftAlone) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.ServerRunsFromNow();
    RestartServerNow();
    EXPECT_EQ(g_world.probes, 1002);
    EXPECT_EQ(g_world.pausedMs, 10010);
    EXPECT_EQ(g_world.events, std::vector<std::string>{"write RACS/AUTOSTARTOCCURED=1"});
}

TEST(RestartNow, DirectoryTooLongLaunchesNothingCut) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.currentDirectory = "C:\\" + std::string(257, 'd');  // 260 with the drive
    RestartServerNow();
    EXPECT_EQ(g_world.Count("launch "), 0);
    g_world = FakeWorld();
    g_world.currentDirectory = "C:\\" + std::string(256, 'd');  // the longest there is
    RestartServerNow();
    EXPECT_TRUE(g_world.Has("launch " + g_world.currentDirectory + "\\FAXSERVER.EXE"));
}

TEST(RestartNow, FailedLaunchStaysAndCanBePressedAgain) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.launchFailures = 1;
    RestartServerNow();
    EXPECT_EQ(g_world.events,
              (std::vector<std::string>{"write RACS/AUTOSTARTOCCURED=1", kOnRequest, "launch C:\\FAX\\FAXSERVER.EXE",
                                        "log Autostart could not start the fax server..."}));
    EXPECT_EQ(g_world.exitCode, -1);
    EXPECT_FALSE(g_world.timerStopped);
    RestartServerNow();
    EXPECT_EQ(g_world.Count("launch "), 2);
    EXPECT_EQ(g_world.exitCode, 2);
}

TEST(RestartNow, SessionEndingDuringTheWaitLaunchesNothing) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.ServerRunsFromNow();
    g_world.serverGoesAt = 3000;
    g_world.windowsEndsSessionAt = 1000;  // Windows begins the log-off mid-wait
    RestartServerNow();
    EXPECT_EQ(g_world.pausedMs, 3000);
    EXPECT_EQ(g_world.events, std::vector<std::string>{"write RACS/AUTOSTARTOCCURED=1"});
    EXPECT_EQ(g_world.exitCode, -1);
}

TEST(RestartNow, ACrashFoundJustBeforeIsForgotten) {
    // The crash watch found the server gone on tick 16 and would restart it on
    // 17; the operator pressed Restart now in between, and the new server takes
    // 3 s to show its window: no second launch beside it.
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    g_world.launchStartsServerAfterMs = 3000;
    RunTicks(16);
    RestartServerNow();
    RunTicks(30);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_FALSE(g_world.Has("log Autostart has identified improper fax server closedown..."));
}

// The waits answer what is sent to the program, so a press or a tick may be
// asked for inside one (only by a sent message): one step at a time, the
// other is not taken.
TEST(RestartNow, OneStepAtATime) {
    const std::vector<std::string> pressed = {"write RACS/AUTOSTARTOCCURED=1", kOnRequest,
                                              "launch C:\\FAX\\FAXSERVER.EXE", "stoptimer", "destroydialog",
                                              "quit 2"};
    struct Case {
        const char* what;
        RunMode mode;
        bool pressFirst;  // Restart now's wait, or else an auto start's wait for its window
        std::function<void()> inside;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"a press inside Restart now's wait", RunMode::BackupMonitor, true, [] { RestartServerNow(); }, pressed},
        {"a tick inside Restart now's wait", RunMode::AutoServerStart, true, [] { OnSupervisionTick(); }, pressed},
        {"a press inside the auto start's wait", RunMode::AutoServerStart, false, [] { RestartServerNow(); },
         {"launch faxserver.exe", "log Autostart HAS started fax server successfully...", "stoptimer",
          "log Autostart is now closing down...", "hidedialog", "quit 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetWorld(static_cast<int>(c.mode));
        int asked = 0;
        bool inside = false;
        g_world.duringPause = [&c, &asked, &inside] {
            if (inside) return;
            ++asked;
            inside = true;
            c.inside();
            inside = false;
        };
        if (c.pressFirst) {
            g_world.ServerClosesFromNow(3000);
            RestartServerNow();
        } else {
            g_world.launchStartsServerAfterMs = 4000;
            RunTicks(5);
        }
        EXPECT_GT(asked, 10);
        EXPECT_EQ(g_world.events, c.events);
    }
}
