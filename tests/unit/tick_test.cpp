/*
 * Checks what the supervision does on each tick: when the crash watch looks and restarts, how the
 * auto start launches, waits and retries, and when the clock line is written. Most tests set up
 * g_world, the simulated machine, run some ticks and compare the recorded events, the ticks of
 * each lookup and the time spent pausing. The Verdicts tests call the judging functions directly
 * with plain values. ResetWorld has to come first in each simulated test, since all of them share
 * g_world.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/text.h"
#include "fake_edge.h"
#include "supervision/tick.h"

namespace {
// The fake records a log line as an event that starts with "log ", so the texts here carry that
// prefix and can be compared with events directly.
const char kImproper[] = "log Autostart has identified improper fax server closedown...";
const char kRestarting[] = "log Autostart is restarting fax server system...";
const char kRestarted[] = "log Autostart HAS restarted fax server successfully...";
const char kFullPathLaunch[] = "launch C:\\FAX\\FAXSERVER.EXE";
const char kProgramWithoutWindow[] =
    "log Autostart finds the fax server program running without its window - waiting...";

// Permanent monitor whose server published its handle and then vanished.
void CrashedServerWorld() {
    // With no window, a handle that is not 0 and no proper close-down marked, all that a restart
    // needs is there.
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
}
}  // namespace

TEST(CrashWatch, Cadence) {
    const struct {
        // The expected ticks follow from three steps: 15 after a check that finds all well or a
        // program without its window, 1 from finding a crash to confirming it, and 11 after a
        // restart. So a restart on 17 is followed by a check on 28.
        const char* name;
        bool serverRunning;
        int64_t launchStartsServerAfterMs;  // -1: a launched server never shows its window
        int64_t launchedProgramRunsMs;      // -1: for good
        int ticks;
        std::vector<int> checkTicks;
        int launches;
        int successLines;
    } cases[] = {
        // Warm-up to tick 11, five counted ticks, then every 15 ticks while all is well.
        {"server running", true, -1, -1, 100, {16, 31, 46, 61, 76, 91}, 0, 0},
        // Found on 16 and again on 17, which restarts; a restart clears only the
        // tick counter: 11 ticks to the next check.
        {"restarts that end before their window", false, -1, 0, 60, {16, 17, 28, 29, 40, 41, 52, 53}, 4, 0},
        // Its program runs on without a window: found on 28 and 29, nothing to
        // restart, so every 15 ticks from then on.
        {"restart whose program runs without its window", false, -1, -1, 60, {16, 17, 28, 29, 44, 45, 60}, 1, 0},
        // The server then runs, so the checks after the restart find nothing.
        {"restart that comes up", false, 300, -1, 60, {16, 17, 28, 43, 58}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrashedServerWorld();
        if (c.serverRunning) g_world.ServerRunsFromNow();
        g_world.launchStartsServerAfterMs = c.launchStartsServerAfterMs;
        g_world.launchedProgramRunsMs = c.launchedProgramRunsMs;
        RunTicks(c.ticks);
        // A tick is listed once however often it probes: the wait after the launch on tick 17
        // probes several times, yet 17 appears once.
        EXPECT_EQ(g_world.probeTicks, c.checkTicks);
        EXPECT_EQ(g_world.Count("launch "), c.launches);
        EXPECT_EQ(g_world.Count(kRestarted), c.successLines);
        // The condition counts as 1 or 0. It holds only for the restart whose program runs on
        // without a window, and there the line is said once although the program is found again on
        // both 29 and 45.
        EXPECT_EQ(g_world.Count(kProgramWithoutWindow), c.launchedProgramRunsMs < 0 && c.successLines == 0 &&
                                                            !c.serverRunning);
        if (c.serverRunning) {
            EXPECT_TRUE(g_world.events.empty());
            // A server whose window is there needs no look at the data file or the processes.
            EXPECT_TRUE(g_world.dataFileReadTicks.empty());
            EXPECT_TRUE(g_world.programLookupTicks.empty());
        }
    }
}

// A restart needs the window gone, a published handle other than 0 and no proper close-down
// marked. Each row breaks one of these or reaches them another way. A row that fails is looked up
// on tick 16 only; one that holds is looked up again on 17 and restarted.
TEST(CrashWatch, EachConditionFailingInTurn) {
    const struct {
        const char* name;
        bool admin;
        bool registryHasHandle;
        int32_t registryHandle;
        // Read as a leading number: " 42abc" gives 42 and "-7" gives -7, and both count as a
        // handle since they are not 0. The file counts only where the registry gives no value, so
        // a registry 0 hides a 42 here.
        const char* dataFileHwnd;  // nullptr: key absent
        const char* validCloseDown;
        bool serverRunning;
        bool restart;
        std::vector<int> lookupTicks;  // handle looked up
    } cases[] = {
        {"nothing published", true, false, 0, nullptr, nullptr, false, false, {16}},
        {"registry hWnd 0 wins over the data file", true, true, 0, "42", nullptr, false, false, {16}},
        {"not an administrator: registry never read", false, true, 77, "0", nullptr, false, false, {16}},
        {"proper close-down announced", true, true, 5, nullptr, "1", false, false, {16}},
        {"server window still there: nothing else asked", true, true, 5, nullptr, "0", true, false, {}},
        {"all three hold (registry)", true, true, 5, nullptr, nullptr, false, true, {16, 17}},
        {"all three hold (data file, blanks and letters)", false, false, 0, " 42abc", nullptr, false, true, {16, 17}},
        {"all three hold (negative handle)", false, false, 0, "-7", "0", false, true, {16, 17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
        g_world.administrator = c.admin;
        g_world.registryHasHandle = c.registryHasHandle;
        g_world.registryHandle = c.registryHandle;
        // An absent key and a key holding "0" are different cases, so nullptr leaves the key out
        // altogether.
        if (c.dataFileHwnd) g_world.Set("SERVER/HWND", c.dataFileHwnd);
        if (c.validCloseDown) g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", c.validCloseDown);
        if (c.serverRunning) g_world.ServerRunsFromNow();
        RunTicks(17);
        EXPECT_EQ(g_world.handleLookupTicks, c.lookupTicks);
        // The handle and the data file are read on the same ticks, so a window that is still there
        // saves both reads.
        EXPECT_EQ(g_world.dataFileReadTicks, c.lookupTicks);
        EXPECT_EQ(g_world.Has(kFullPathLaunch), c.restart);
        if (!c.admin) {
            EXPECT_EQ(g_world.registryReads, 0);
        }
        if (!c.restart) {
            EXPECT_EQ(g_world.probes, 1);  // the window, looked for first
            EXPECT_TRUE(g_world.events.empty());
        }
    }
}

// The mark has to be written and flushed before the launch, so that it is already in the file when
// the new server starts.
TEST(CrashWatch, MarksAndFlushesBeforeLoggingAndLaunching) {
    CrashedServerWorld();
    // The window comes at 250 ms and is seen by the probe at 300 ms, so the success line is
    // written.
    g_world.launchStartsServerAfterMs = 250;
    RunTicks(17);
    EXPECT_EQ(g_world.events,
              (std::vector<std::string>{"write SAFETYSTART/RESTARTED=1", "flush", kImproper,
                                        kRestarting, kFullPathLaunch, kRestarted}));
    EXPECT_EQ(g_world.exitCode, -1);  // goes on watching
    EXPECT_FALSE(g_world.timerStopped);
}

// The first probe comes straight after the launch and the others 100 ms apart, 101 in all. A
// window at 450 ms is seen by the probe at 500, one at 10000 by the last, and one that never comes
// costs 101 pauses, or 10100 ms.
TEST(CrashWatch, SuccessLineOnlyWhenWindowAppearsDuringTheProbes) {
    const struct {
        const char* name;
        int64_t appearsAfterMs;  // -1: never
        // False for a window that is there at the first probe as well, so a missing line does not
        // always mean a failed restart.
        bool successLine;
        int64_t pausedMs;
    } cases[] = {
        {"there at the immediate probe", 0, false, 0},
        {"appears within the probes", 450, true, 500},
        {"appears at the last probe", 10000, true, 10000},
        {"never appears", -1, false, 10100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrashedServerWorld();
        g_world.launchStartsServerAfterMs = c.appearsAfterMs;
        RunTicks(17);
        EXPECT_EQ(g_world.Has(kRestarted), c.successLine);
        EXPECT_EQ(g_world.pausedMs, c.pausedMs);
    }
}

// An outage lasts from the crash until a launch works. The mark, the flush and the log lines come
// once in that time, while the launch itself is repeated at each confirmed check.
TEST(CrashWatch, FailedLaunchesAreOneOutage) {
    CrashedServerWorld();
    g_world.launchFailures = 2;
    g_world.launchStartsServerAfterMs = 400;
    // Stops right after the first failed launch, before a later one can add its own wait to
    // pausedMs.
    RunTicks(17);
    // No wait after the failed launch; the line and the keys once.
    EXPECT_EQ(g_world.pausedMs, 0);
    RunTicks(30);
    // Found on 16 and 17, then 28 and 29, then 40 and 41, where the launch starts it.
    EXPECT_EQ(g_world.events,
              (std::vector<std::string>{"write SAFETYSTART/RESTARTED=1", "flush", kImproper, kRestarting,
                                        kFullPathLaunch,
                                        "log Autostart could not start the fax server - retrying...",
                                        kFullPathLaunch, kFullPathLaunch, kRestarted}));
    EXPECT_EQ(g_world.pausedMs, 400);  // the wait for the started server's window alone

    // A later crash is a new outage: keys and lines again.
    g_world.ServerGoneFromNow();
    // The restart on tick 41 puts the next check on 52, so the launches fall on 53, which fails,
    // and on 65. Thirty ticks from 47 take in both, and the lines are still said once.
    g_world.launchFailures = 1;
    g_world.events.clear();
    RunTicks(30);
    EXPECT_EQ(g_world.Count("write SAFETYSTART/RESTARTED=1"), 1);
    EXPECT_EQ(g_world.Count(kImproper), 1);
    EXPECT_EQ(g_world.Count("log Autostart could not start"), 1);
}

TEST(CrashWatch, DirectoryTooLongLaunchesNothingCut) {
    CrashedServerWorld();
    // The directory is 303 characters long, beyond Windows' usual path limit of 260.
    g_world.currentDirectory = "C:\\" + std::string(300, 'd');
    RunTicks(17);
    EXPECT_TRUE(g_world.Has(kRestarting));
    // Any launch would be counted here, so a path cut to fit would show up as well.
    EXPECT_EQ(g_world.Count("launch "), 0);
}

// Unlike a restart, the auto start launches the program by its bare name, and it needs two reads
// of the data file that agree before each launch: read on tick 1, launch on 2, read on 3, launch
// on 4.
TEST(AutoStart, LaunchesByBareNameAgainOnceAProgramEndedWithoutItsWindow) {
    ResetWorld(static_cast<int>(RunMode::AutoServerStart));
    g_world.launchedProgramRunsMs = 0;
    // The first tick reads the data file; the second, agreeing, launches. Once
    // that program has gone, two reads again before the next launch.
    RunTicks(4);
    EXPECT_EQ(g_world.events, (std::vector<std::string>{"launch faxserver.exe", "launch faxserver.exe"}));
    EXPECT_EQ(g_world.pausedMs, 2 * 12100);  // 2 s, then 101 probes with a pause after each
    // While it is still starting its server, the auto start leaves the clock line alone.
    EXPECT_EQ(g_world.texts.count(DialogLine::Clock), 0u);

    g_world.events.clear();
    // The window comes at 2500 ms, after the first pause of 2 s, so the probes that follow find it
    // and the run ends with its closing lines.
    g_world.launchStartsServerAfterMs = 2500;
    RunTicks(5);
    EXPECT_EQ(g_world.events,
              (std::vector<std::string>{"launch faxserver.exe",
                                        "log Autostart HAS started fax server successfully...",
                                        "stoptimer", "log Autostart is now closing down...",
                                        "hidedialog", "quit 1"}));
    EXPECT_EQ(g_world.exitCode, 1);
}

// A launched program that is still running is never launched a second time, even when its window
// takes far longer than the wait of about 12 s.
TEST(AutoStart, AServerSlowToShowItsWindowIsLaunchedOnce) {
    ResetWorld(static_cast<int>(RunMode::AutoServerStart));
    g_world.launchStartsServerAfterMs = 40000;
    RunTicks(60);
    // The first tick waits about 12 s; each later one looks once, and says once why it waits.
    EXPECT_EQ(g_world.events,
              (std::vector<std::string>{"launch faxserver.exe", kProgramWithoutWindow,
                                        "log Autostart HAS started fax server successfully...",
                                        "stoptimer", "log Autostart is now closing down...",
                                        "hidedialog", "quit 1"}));
    // This is the one full wait of 2000 + 101 x 100 ms; the later ticks look without pausing.
    EXPECT_EQ(g_world.pausedMs, 12100);
    EXPECT_GE(g_world.nowMs, 40000);
}

// A program found running without its window is waited for, whoever started it. The auto start
// launches only once that program has gone, and does not log a start that was not its own.
TEST(AutoStart, AProgramStartedBySomeoneElseIsWaitedForThenLaunchedAnewOnceEnded) {
    ResetWorld(static_cast<int>(RunMode::AutoServerStart));
    g_world.programStartsAt = 0;
    // The seven ticks below end before 8500 ms, so the program is there throughout them.
    g_world.programEndsAt = 8500;
    g_world.launchStartsServerAfterMs = 1000;
    RunTicks(7);
    EXPECT_EQ(g_world.events, std::vector<std::string>{kProgramWithoutWindow});
    EXPECT_EQ(g_world.pausedMs, 0);
    // Its window came: not ours to claim, so on as a backup monitor.
    g_world.ServerRunsFromNow();
    RunTicks(1);
    EXPECT_EQ(g_world.Count("launch "), 0);
    // The clock line is written from here on, which shows the change to the backup monitor's work.
    EXPECT_EQ(g_world.texts.count(DialogLine::Clock), 1u);
    // That server crashes, and a program runs again without its window: said anew.
    g_world.ServerGoneFromNow();
    g_world.programStartsAt = g_world.nowMs;
    // The program is still there on the next two ticks; the two after that read the file and
    // launch.
    g_world.programEndsAt = g_world.nowMs + 2500;
    RunTicks(5);
    EXPECT_EQ(g_world.Count(kProgramWithoutWindow), 2);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_EQ(g_world.exitCode, 1);
}

// A failed launch leaves nothing to wait for, so it is retried after five ticks without a pause.
// The launches fall on ticks 2, 7, 12 and 17, and the last one works.
TEST(AutoStart, FailedLaunchesWaitForNoWindowAndAreSaidOnce) {
    ResetWorld(static_cast<int>(RunMode::AutoServerStart));
    g_world.launchFailures = 3;
    g_world.launchStartsServerAfterMs = 2500;
    RunTicks(2);
    EXPECT_EQ(g_world.pausedMs, 0);  // no wait for a window that cannot come
    EXPECT_EQ(g_world.events, (std::vector<std::string>{"launch faxserver.exe",
                                                        "log Autostart could not start the fax server - retrying..."}));
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Could not start Velmora - retrying...");
    // Tried again every five ticks, silently.
    const struct {
        int ticks;
        // The total so far, not the launches of this step. Each pair of steps stops one tick
        // before a retry and then on it, so a retry that is early or late by one tick fails.
        int launches;
    } steps[] = {{4, 1}, {1, 2}, {4, 2}, {1, 3}, {4, 3}};
    for (const auto& step : steps) {
        RunTicks(step.ticks);
        EXPECT_EQ(g_world.Count("launch "), step.launches) << "tick " << g_world.tick;
    }
    EXPECT_EQ(g_world.pausedMs, 0);
    // Counts log lines of any kind, so the retries have added none.
    EXPECT_EQ(g_world.Count("log "), 1);
    // The fourth attempt starts the program: its window, and the end, as always.
    RunTicks(1);
    EXPECT_EQ(g_world.tick, 17);
    EXPECT_EQ(g_world.exitCode, 1);
    EXPECT_EQ(g_world.Logs(), (std::vector<std::string>{"Autostart could not start the fax server - retrying...",
                                                        "Autostart HAS started fax server successfully...",
                                                        "Autostart is now closing down..."}));
}

// Once the server's window is there a pending retry is dropped, and the program goes on to the
// scheduled restart.
TEST(AutoStart, AServerStartedMeanwhileEndsTheRetries) {
    ResetWorld(static_cast<int>(RunMode::AutoServerStart));
    g_world.launchFailures = 1;
    RunTicks(2);
    g_world.ServerRunsFromNow();
    RunTicks(1);
    EXPECT_EQ(g_world.Count("launch "), 1);
    // On like a backup monitor: its status lines replace the retry's.
    g_world.Set("AUTOCLOSE/LASTCLOSE", "TUE");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", "10:00");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "01:00");
    RunTicks(1);
    // Closed at 10:00 with a period of 01:00, the restart is due at 11:00.
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 11:00...");
}

TEST(AutoStart, ServerAlreadyRunningGoesOnToTheScheduledRestart) {
    ResetWorld(static_cast<int>(RunMode::AutoServerStart));
    g_world.ServerRunsFromNow();
    RunTicks(1);
    EXPECT_EQ(g_world.texts[DialogLine::Clock], "09:00:01");
    EXPECT_TRUE(g_world.events.empty());  // a missing close time is read twice before the abort
    RunTicks(1);
    EXPECT_EQ(g_world.Count("launch "), 0);
    // The second read confirms that there is no close time, and the run ends with code 0 instead
    // of the 1 that follows a start.
    EXPECT_EQ(g_world.events, (std::vector<std::string>{"log No close time specified - ABORTING...",
                                                        "closedown", "quit 0"}));
}

TEST(Clock, WrittenOnEveryTickInEveryMode) {
    // The auto start is not in this list, as it writes no clock while it is still starting its
    // server.
    for (RunMode mode : {RunMode::PermanentMonitor, RunMode::BackupMonitor}) {
        ResetWorld(static_cast<int>(mode));
        // Two seconds before midnight, so the three ticks cover the change from 23:59:59 to
        // 00:00:00.
        g_world.start = {2026, 12, 14, 23, 59, 58, 1};
        // A full set of keys, so that no missing close time can end the backup monitor's run.
        g_world.Set("AUTOCLOSE/LASTCLOSETIME", "10:00");
        g_world.Set("AUTOCLOSE/RESTARTPERIOD", "01:00");
        g_world.Set("AUTOCLOSE/LASTCLOSE", "SAT");
        const char* expected[] = {"23:59:59", "00:00:00", "00:00:01"};
        for (const char* text : expected) {
            RunTicks(1);
            EXPECT_EQ(g_world.texts[DialogLine::Clock], text);
        }
    }
}

// The order of the questions matters. No handle or a proper close-down settles it whatever else is
// true, a first finding always means looking again, and only then does it count where the program
// runs.
TEST(Verdicts, CrashCheck) {
    const ServerProgramPlace none = ServerProgramPlace::None, here = ServerProgramPlace::ThisSession,
                             elsewhere = ServerProgramPlace::OtherSessionOnly;
    struct Case {
        const char* what;
        // The published handle, then the proper close-down mark.
        CrashInputs inputs;
        bool foundAgain;
        ServerProgramPlace program;
        CrashVerdict verdict;
    };
    const Case cases[] = {
        {"no published handle", {0, 0}, true, none, CrashVerdict::NothingToRestart},
        {"a proper close-down", {0x1234, 1}, true, none, CrashVerdict::NothingToRestart},
        {"a proper close-down, the program still running", {0x1234, 1}, true, here, CrashVerdict::NothingToRestart},
        {"found once", {0x1234, 0}, false, none, CrashVerdict::LookAgain},
        {"found once, the program running", {0x1234, 0}, false, here, CrashVerdict::LookAgain},
        {"found once, the program in another session", {0x1234, 0}, false, elsewhere, CrashVerdict::LookAgain},
        {"found again, the program running", {0x1234, 0}, true, here, CrashVerdict::ProgramWithoutWindow},
        {"found again, the program in another session only", {0x1234, 0}, true, elsewhere,
         CrashVerdict::ProgramInAnotherSession},
        {"found again, the program gone", {0x1234, 0}, true, none, CrashVerdict::Restart},
        {"a negative handle found again", {-5, 0}, true, none, CrashVerdict::Restart},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeCrash(c.inputs, c.foundAgain, c.program), c.verdict) << c.what;
}

// A crash is left alone only when the program was last seen in another session and less than
// kItsSessionFirstMs has passed. At exactly that time it is no longer left, which the two rows
// around the limit pin down.
TEST(Verdicts, ACrashLeftToItsSession) {
    const ServerProgramPlace none = ServerProgramPlace::None, here = ServerProgramPlace::ThisSession,
                             elsewhere = ServerProgramPlace::OtherSessionOnly;
    const struct {
        ServerProgramPlace lastSeen;
        uint32_t waitedMs;
        bool leave;
    } cases[] = {
        {none, 0, false},      {here, 0, false},  {elsewhere, 0, true}, {elsewhere, kItsSessionFirstMs - 1, true},
        {elsewhere, kItsSessionFirstMs, false},  {here, kItsSessionFirstMs - 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeaveCrashToItsSession(c.lastSeen, c.waitedMs), c.leave)
            << static_cast<int>(c.lastSeen) << " " << c.waitedMs;
}

// One read is never acted on: a first read, or one that differs from the read before in the mark
// or in a key, means waiting. When two agree, an owed restart is made only after a proper
// close-down; after a crash the server is launched at once.
TEST(Verdicts, AutoStartOnTwoReads) {
    // A read that took place, with the proper close-down marked. The other reads are copies that
    // differ in one value, so each row tests that value alone.
    AutoStartRead properlyClosed = {true, 1, {}};
    CopyText(properlyClosed.keys.closeTime, sizeof properlyClosed.keys.closeTime, "23:00");
    AutoStartRead crashed = properlyClosed;
    crashed.validCloseDown = 0;
    AutoStartRead otherTime = properlyClosed;
    CopyText(otherTime.keys.closeTime, sizeof otherTime.keys.closeTime, "23:30");
    // An empty read stands for the time before the first one.
    const AutoStartRead none = {};
    struct Case {
        const char* what;
        AutoStartRead before, current;
        bool owed;
        AutoStartVerdict verdict;
    };
    const Case cases[] = {
        {"the first read", none, properlyClosed, false, AutoStartVerdict::Wait},
        {"the first read, a restart owed", none, properlyClosed, true, AutoStartVerdict::Wait},
        {"the mark changed between the reads", crashed, properlyClosed, true, AutoStartVerdict::Wait},
        {"a key changed between the reads", otherTime, properlyClosed, true, AutoStartVerdict::Wait},
        {"two reads agree, nothing owed", properlyClosed, properlyClosed, false, AutoStartVerdict::Launch},
        {"two reads agree, a restart owed", properlyClosed, properlyClosed, true,
         AutoStartVerdict::MakeOwedRestart},
        {"a crash: a record does not hold the start back", crashed, crashed, true, AutoStartVerdict::Launch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeAutoStartRead(c.before, c.current, c.owed), c.verdict) << c.what;
}

// The waits answer messages sent to the program; a tick asked for meanwhile
// (only a sent timer message could ask) is not run inside the one under way.
TEST(AutoStart, NoTickInsideAWait) {
    ResetWorld(static_cast<int>(RunMode::AutoServerStart));
    // After the first pause of 2 s the probes run until 5 s, which gives the hook about 30 chances
    // to ask for a tick inside the wait.
    g_world.launchStartsServerAfterMs = 5000;
    int nested = 0;
    bool inside = false;
    g_world.beforeProbe = [&nested, &inside](int) {
        // The probes before the launch are skipped because nothing has paused yet, and the flag
        // keeps the hook from calling itself if the inner tick should probe.
        if (g_world.pausedMs == 0 || inside) return;
        ++nested;
        inside = true;
        OnSupervisionTick();
        inside = false;
    };
    RunTicks(10);
    // Proves that inner ticks were really asked for; otherwise the events below would match
    // without testing anything.
    EXPECT_GT(nested, 10);
    // The same events as in an undisturbed start, so the inner ticks launched and logged nothing.
    EXPECT_EQ(g_world.events,
              (std::vector<std::string>{"launch faxserver.exe",
                                        "log Autostart HAS started fax server successfully...",
                                        "stoptimer", "log Autostart is now closing down...",
                                        "hidedialog", "quit 1"}));
}
