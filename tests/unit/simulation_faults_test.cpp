// What the simulation found, each as the world it found it in, through the
// fake edge: restarts due in the hour the clocks repeat, kept back past the
// change, and a server that marks its proper close-down as its program ends.
#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "fake_edge.h"
#include "supervision/scheduled_restart.h"
#include "supervision/session.h"

namespace {
const int64_t kMinuteMs = 60 * 1000;
const char kStartupDone[] = "write AUTOCLOSE/STARTUPDONE=";

// Sunday 25 October 2026 at 02:40 local, summer time, in the first pass of
// the hour the clocks repeat: at 03:00 they go back to 02:00.
void RepeatedHourWorld(RunMode mode, LocalTime start) {
    ResetWorld(static_cast<int>(mode));
    g_world.start = start;
    g_world.utcOffsetMs = 2 * 60 * kMinuteMs;
    g_world.zoneSteps[MsOfLocalTime({2026, 10, 25, 3, 0, 0, 0})] = -60 * kMinuteMs;
}

// The server closed down properly on Sunday for its backup, for the period given.
void ClosedDownForTheBackup(const char* closeTime, const char* period) {
    g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
    g_world.Set("AUTOCLOSE/LASTCLOSE", "SUN");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", closeTime);
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", period);
    g_world.Set("SERVER/HWND", "4242");
}

// The local clock's time of day of the restart made, from the key it writes.
std::string StartupDoneTime() {
    for (const std::string& e : g_world.events)
        if (e.compare(0, sizeof kStartupDone - 1, kStartupDone) == 0) return e.substr(sizeof kStartupDone - 1);
    return "none";
}
}  // namespace

// Due at 02:48 in the first pass; the backup holds the server's program, so
// the launch fails, and Windows restarts before the retry, back only at 02:03
// of the second pass. The crash watch at log-on brings a backup monitor back,
// which makes the restart after its warm-up, not at 02:48 once more.
TEST(SimulationFaults, RestartKeptBackByAFailedLaunchAndAReboot) {
    RepeatedHourWorld(RunMode::BackupMonitor, {2026, 10, 25, 2, 40, 0, 0});
    ClosedDownForTheBackup("00:49", "01:59");
    g_world.launchFailures = 1000;
    RunTicks(9 * 60);  // to 02:49 of the first pass
    EXPECT_GE(g_world.Count("launch "), 1);
    EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], "2026/10/25 02:48");
    OnSessionEnding();
    OnSessionEnded();

    g_world.nowMs = MsOfLocalTime({2026, 10, 25, 3, 3, 0, 0});  // 02:03 of the second pass
    StartProgramAgain(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    RunTicks(16);
    ASSERT_EQ(g_world.Count("startbackupmonitor"), 1);

    StartProgramAgain(static_cast<int>(RunMode::BackupMonitor));
    g_world.launchStartsServerAfterMs = 500;
    RunTicks(15);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_EQ(StartupDoneTime(), "02:03:27");
    EXPECT_EQ(g_world.exitCode, 1);
}

// Due at 02:14 in the first pass; the backup copies the data file from the
// close-down at 01:45 until 02:11 of the second pass, so the backup monitor's
// first whole read comes then. It works the due moment out from the keys and
// restarts at once, not at 02:14 once more.
TEST(SimulationFaults, RestartKeptBackByTheBackupsCopyOfTheFile) {
    RepeatedHourWorld(RunMode::BackupMonitor, {2026, 10, 25, 1, 45, 0, 0});
    ClosedDownForTheBackup("01:45", "00:29");
    g_world.launchStartsServerAfterMs = 500;
    g_world.dataFileState = DataFileState::Busy;
    RunTicks(86 * 60);  // to 02:11 of the second pass
    EXPECT_EQ(g_world.Count("launch "), 0);
    g_world.dataFileState = DataFileState::Readable;
    RunTicks(5);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_EQ(StartupDoneTime(), "02:11:02");
    EXPECT_EQ(g_world.exitCode, 1);
}

// A server started by hand, its window not come yet, closes down properly: its
// program marks the close-down as it ends. Whichever of the crash watch's
// looks that falls between (the window, the process list, the file, and the
// launch gate's process list on the check that finds the crash again), the
// crash watch never restarts it.
TEST(SimulationFaults, AServerThatMarksItsCloseDownAsItEndsIsNoCrash) {
    for (int endsBeforeCall = 1; endsBeforeCall <= 4; ++endsBeforeCall) {
        SCOPED_TRACE(endsBeforeCall);
        ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
        g_world.registryHasHandle = true;
        g_world.registryHandle = 0x1234;
        g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "0");
        g_world.Set("SERVER/HWND", "4242");
        g_world.programStartsAt = 0;  // its window comes late, after all this
        g_world.launchStartsServerAfterMs = 500;
        // The edge's calls from the second look on (tick 17) are counted.
        int calls = 0;
        auto call = [&calls, endsBeforeCall] {
            if (g_world.tick < 17 || ++calls != endsBeforeCall) return;
            g_world.programEndsAt = g_world.nowMs;
            g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
        };
        g_world.beforeProbe = [&call](int) { call(); };
        g_world.beforeProgramLookup = call;
        g_world.beforeDataFileRead = [&call](int) { call(); };
        RunTicks(60);
        EXPECT_EQ(g_world.Count("launch "), 0);
        EXPECT_EQ(g_world.Count("log Autostart has identified improper fax server closedown..."), 0);
    }
}
