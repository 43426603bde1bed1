// Writes believed only once a read shows them, made again when they do not
// hold; the file left to the server while its program runs; and the crash
// watch beside other users and other sessions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/restart_now.h"
#include "fake_edge.h"
#include "supervision/owed_restart.h"
#include "supervision/session.h"

namespace {
const char kCannotWrite[] = "log Autostart cannot write the fax server data file - retrying...";
const char kResuming[] = "log Autostart is resuming the restart after an automatic close-down...";
const char kElsewhere[] = "log Autostart finds the fax server running in another session...";
const char kProgramWithoutWindow[] =
    "log Autostart finds the fax server program running without its window - waiting...";
const char kLaunch[] = "launch C:\\FAX\\FAXSERVER.EXE";
const char kRecord[] = "2026/12/14 23:45";
const int64_t kSecondMs = 1000;

// The server closed down at 21:00 for 02:45 and published 4242; a backup
// monitor starts at 21:00.
void BackupWorld(int hour, int minute) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.start = {2026, 12, 14, hour, minute, 0, 1};
    g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
    g_world.Set("AUTOCLOSE/LASTCLOSE", "MON");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", "21:00");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "02:45");
    g_world.Set("SERVER/HWND", "4242");
    g_world.launchStartsServerAfterMs = 500;
}

// The tick on which each write that held was asked for.
std::vector<int> RecordWrites() {
    std::vector<int> ticks;
    int tick = 0;
    for (const std::string& e : g_world.events) {
        if (e.compare(0, 5, "tick ") == 0) tick = std::stoi(e.substr(5));
        if (e == std::string("write AUTOCLOSE/RESTARTDUE=") + kRecord) ticks.push_back(tick);
    }
    return ticks;
}

void RunTicksMarked(int count) {
    for (int i = 0; i < count; ++i) {
        g_world.events.push_back("tick " + std::to_string(g_world.tick + 1));
        if (RunTicks(1) == 0) return;
    }
}
}  // namespace

// The record is written once two reads agree, and again at each tick until a
// read shows it: refused while the file is held, lost to another writer's
// older copy, or put off while the old server's program still closes.
TEST(CheckedWrites, TheRecordIsMadeAgainUntilAReadShowsIt) {
    const struct {
        const char* name;
        std::function<void()> fault;
        std::vector<int> writes;  // the ticks that wrote the record
        bool said;                // a minute of writes that did not hold is told
    } cases[] = {
        {"held at once", [] {}, {2}, false},
        {"refused twice (the file held)",
         [] { g_world.dataWriteResults = {DataWriteResult::Busy, DataWriteResult::Busy}; }, {4}, false},
        {"refused for two minutes",
         [] {
             g_world.beforeDataWrite = [](int) {
                 g_world.dataWriteResult = g_world.nowMs < 120 * kSecondMs ? DataWriteResult::Busy : DataWriteResult::Written;
             };
         },
         {120},
         true},
        {"lost once to another writer",
         [] {
             g_world.beforeDataFileRead = [](int n) {
                 if (n == 3) {
                     g_world.data.erase("AUTOCLOSE/RESTARTDUE");
                     g_world.data.erase("AUTOCLOSE/RESTARTDUEHWND");
                 }
             };
         },
         {2, 4},
         false},
        {"the old program still closing for 5 s",
         [] {
             g_world.programStartsAt = 0;
             g_world.programEndsAt = 5500;
         },
         {6},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupWorld(21, 0);
        c.fault();
        RunTicksMarked(150);
        EXPECT_EQ(RecordWrites(), c.writes);
        EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], kRecord);
        EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUEHWND"], "4242");
        EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUEBY"], "S-1-5-21-1-2-3-1001:1");
        EXPECT_EQ(g_world.Count(kCannotWrite), c.said ? 1 : 0);
        EXPECT_EQ(g_world.Count("launch "), 0);
    }
}

// A write on a file that changed since the read it rests on would put back
// what that read saw: it is not made, and the next agreed read writes anew.
TEST(CheckedWrites, AFileChangedSinceTheReadIsNotWritten) {
    BackupWorld(21, 0);
    g_world.beforeDataWrite = [](int n) {
        if (n == 1) g_world.Set("OTHER/WRITES", "1");  // the server wrote between our read and our write
    };
    RunTicksMarked(10);
    EXPECT_EQ(g_world.Count("refused write"), 1);
    EXPECT_EQ(RecordWrites(), (std::vector<int>{3}));
    EXPECT_EQ(g_world.data["OTHER/WRITES"], "1");
}

// The keys that say a restart was made wait for the new server's window, are
// made again when its start-up writes lose them, and end the run once a read
// shows them.
TEST(CheckedWrites, TheKeysAfterALaunchWaitForTheWindowAndAreShownBeforeTheEnd) {
    const struct {
        const char* name;
        int64_t windowAfterMs;
        bool lostOnce;
        int endTick;
    } cases[] = {
        {"window at once", 500, false, 13},
        {"window 4 s later", 4500, false, 17},
        {"the server's start-up write loses them once", 500, true, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupWorld(23, 45);
        g_world.Set("AUTOCLOSE/LASTSTART", "SUN");
        g_world.launchStartsServerAfterMs = c.windowAfterMs;
        bool lost = false;
        g_world.beforeDataFileRead = [&lost, &c](int) {
            // Written on the tick the window is first seen; read back on the next.
            if (c.lostOnce && !lost && g_world.data["AUTOCLOSE/LASTSTART"] == "MON") {
                g_world.Set("AUTOCLOSE/LASTSTART", "SUN");
                lost = true;
            }
        };
        RunTicks(40);
        EXPECT_EQ(g_world.exitCode, 1);
        EXPECT_EQ(g_world.tick, c.endTick);
        EXPECT_EQ(g_world.Count(std::string("write AUTOCLOSE/LASTSTART=MON")), c.lostOnce ? 2 : 1);
        const size_t launch = g_world.IndexOf(kLaunch);
        ASSERT_LT(launch, g_world.events.size());
        // Nothing of the launch's own keys before the window: all of them after it.
        EXPECT_GT(g_world.IndexOf("write AUTOCLOSE/LASTSTART=MON"), launch);
        EXPECT_EQ(g_world.data["AUTOCLOSE/LASTSTART"], "MON");
        EXPECT_EQ(g_world.data.count("AUTOCLOSE/RESTARTDUE"), 0u);
        EXPECT_EQ(g_world.data.count("AUTOCLOSE/RESTARTDUEBY"), 0u);
    }
}

// A launch whose program ends without a window made no restart: it is made again.
TEST(CheckedWrites, ALaunchThatCameToNothingIsMadeAgain) {
    BackupWorld(23, 45);
    g_world.launchStartsServerAfterMs = -1;
    g_world.launchedProgramRunsMs = 300;
    RunTicks(11);
    EXPECT_EQ(g_world.Count("launch "), 1);
    RunTicks(8);
    EXPECT_EQ(g_world.Count("launch "), 2);
    EXPECT_EQ(g_world.Count("write AUTOCLOSE/LASTSTART"), 0);
    EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], kRecord);
    EXPECT_EQ(g_world.Count("log Autostart is restarting fax server system after specified delay period..."), 1);
}

// The marks the server reads at its start stand before any launch: every
// way of starting waits while they cannot be written.
TEST(CheckedWrites, NoLaunchBeforeTheMarksStand) {
    // The scheduled restart: due at tick 11, the marks refused twice.
    BackupWorld(23, 45);
    g_world.beforeDataWrite = [](int n) {
        if (n == 2 || n == 3) g_world.dataWriteResults = {DataWriteResult::Busy};
    };
    RunTicks(11);
    EXPECT_EQ(g_world.Count("launch "), 0);
    RunTicks(10);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_LT(g_world.IndexOf("write RACS/AUTOSTARTOCCURED=1"), g_world.IndexOf(kLaunch));
    EXPECT_EQ(g_world.data["AUTOCLOSE/STARTUPDONE"], "23:45:11");  // the time of the first attempt

    // The crash watch: RESTARTED refused at the check, made at the next.
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    g_world.dataWriteResults = {DataWriteResult::Busy};
    RunTicks(17);
    EXPECT_EQ(g_world.Count("launch "), 0);
    EXPECT_EQ(g_world.Count("log "), 0);
    RunTicks(40);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_LT(g_world.IndexOf("write SAFETYSTART/RESTARTED=1"), g_world.IndexOf(kLaunch));

    // Restart now: a mark that cannot be written starts nothing, and says why.
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.dataWriteResult = DataWriteResult::Busy;
    RestartServerNow();
    EXPECT_EQ(g_world.Count("launch "), 0);
    EXPECT_EQ(g_world.Logs(), std::vector<std::string>{"Autostart cannot write the fax server data file - retrying..."});
    // No data folder at all: nothing to mark, the press launches.
    g_world.dataWriteResult = DataWriteResult::NoFolder;
    g_world.dataFileState = DataFileState::Missing;
    RestartServerNow();
    EXPECT_EQ(g_world.Count("launch "), 1);
}

// While the server's program runs without its window, its file is its own:
// keys missing from it give nothing up; once it has ended, two reads decide.
TEST(CheckedWrites, NoAbortWhileTheServersProgramWritesItsFile) {
    BackupWorld(21, 0);
    g_world.programStartsAt = 0;
    g_world.programEndsAt = 20 * kSecondMs + 500;
    g_world.data.erase("AUTOCLOSE/LASTCLOSETIME");
    RunTicks(20);
    EXPECT_EQ(g_world.exitCode, -1);
    EXPECT_FALSE(g_world.Has("log No close time specified - ABORTING..."));
    RunTicks(1);  // the first read after its end
    EXPECT_EQ(g_world.exitCode, -1);
    RunTicks(1);
    EXPECT_TRUE(g_world.Has("log No close time specified - ABORTING..."));
    EXPECT_EQ(g_world.exitCode, 0);
}

// Whose record a crash watch resumes: its own user's, whatever the session,
// or one that names no writer (an older version's); never another user's.
TEST(CheckedWrites, ACrashWatchResumesOnlyItsOwnUsersRecord) {
    const struct {
        const char* name;
        const char* by;  // nullptr: no writer named
        bool resumes;
    } cases[] = {
        {"this user, this Windows session", "S-1-5-21-1-2-3-1001:1", true},
        {"this user, another Windows session", "S-1-5-21-1-2-3-1001:3", true},
        {"another user", "S-1-5-21-1-2-3-500:2", false},
        {"an older version's record", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
        g_world.start = {2026, 12, 14, 22, 0, 0, 1};
        g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
        g_world.Set("AUTOCLOSE/LASTCLOSE", "MON");
        g_world.Set("AUTOCLOSE/LASTCLOSETIME", "21:00");
        g_world.Set("AUTOCLOSE/RESTARTPERIOD", "02:45");
        g_world.Set("SERVER/HWND", "4242");
        g_world.Set("AUTOCLOSE/RESTARTDUE", kRecord);
        g_world.Set("AUTOCLOSE/RESTARTDUEHWND", "4242");
        if (c.by) g_world.Set("AUTOCLOSE/RESTARTDUEBY", c.by);
        g_world.registryHasHandle = true;
        g_world.registryHandle = 4242;
        RunTicks(60);
        EXPECT_EQ(g_world.Count("startbackupmonitor") > 0, c.resumes);
        EXPECT_EQ(g_world.Count(kResuming), c.resumes ? 1 : 0);
        EXPECT_EQ(g_world.Count("launch "), 0);
        EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], kRecord);
    }
}

// A server running in another session shows no window here: told once, as
// information, and neither warned of nor launched beside; here, it is warned of.
TEST(CheckedWrites, AServerInAnotherSessionIsToldOnceAndLeftBe) {
    for (const bool elsewhere : {true, false}) {
        SCOPED_TRACE(elsewhere ? "another Windows session" : "this Windows session");
        ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
        g_world.registryHasHandle = true;
        g_world.registryHandle = 0x1234;
        g_world.programStartsAt = 0;  // runs, its window out of sight
        g_world.serverProgramInAnotherSession = elsewhere;
        RunTicks(600);
        EXPECT_EQ(g_world.Count("launch "), 0);
        EXPECT_EQ(g_world.Logs(), std::vector<std::string>{elsewhere ? kElsewhere + 4 : kProgramWithoutWindow + 4});
        if (elsewhere) {
            ASSERT_EQ(g_world.reportedEvents.size(), 1u);
            EXPECT_EQ(g_world.reportedEvents[0].type, EventType::Information);
            EXPECT_EQ(g_world.reportedEvents[0].id, 2032);
        }
        if (!elsewhere) continue;
        // Gone from there, then back: a new spell, told anew.
        g_world.programEndsAt = g_world.nowMs;
        g_world.registryHandle = 0;
        RunTicks(40);
        g_world.programStartsAt = g_world.nowMs;
        g_world.programEndsAt = INT64_MAX;
        g_world.registryHandle = 0x1234;
        RunTicks(60);
        EXPECT_EQ(g_world.Count(kElsewhere), 2);
    }
}

// A crash of a server last seen in another session is left to that session's
// crash watch for two minutes, then restarted here if it is still down; one
// last seen here is restarted at once.
TEST(CheckedWrites, ACrashInAnotherSessionIsLeftToItFirst) {
    const struct {
        const char* name;
        bool seenElsewhere;
        bool restartedThere;  // that session's crash watch restarts it meanwhile
        bool launchesBy30s, launchesBy150s;
    } cases[] = {
        {"last seen here", false, false, true, true},
        {"last seen in another session", true, false, false, true},
        {"restarted in its own session meanwhile", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
        g_world.registryHasHandle = true;
        g_world.registryHandle = 0x1234;
        g_world.serverProgramInAnotherSession = c.seenElsewhere;
        if (c.seenElsewhere) {
            g_world.programStartsAt = 0;
        } else {
            g_world.ServerRunsFromNow();
        }
        RunTicks(40);
        g_world.ServerGoneFromNow();  // a crash: no mark
        const int64_t crashMs = g_world.nowMs;
        if (c.restartedThere) {
            g_world.programStartsAt = crashMs + 20000;
            g_world.programEndsAt = INT64_MAX;
        }
        while (g_world.nowMs < crashMs + 30000) RunTicks(1);
        EXPECT_EQ(g_world.Count("launch ") > 0, c.launchesBy30s);
        while (g_world.nowMs < crashMs + 150000) RunTicks(1);
        EXPECT_EQ(g_world.Count("launch ") > 0, c.launchesBy150s);
        EXPECT_LE(g_world.Count("launch "), 1);
        if (c.seenElsewhere && c.launchesBy150s) {
            EXPECT_TRUE(g_world.Has("log Autostart has identified improper fax server closedown..."));
        }
    }
}

// The two reads that decide on a missing key are both taken after the
// server's program has ended, even when the key was missing before.
TEST(CheckedWrites, TheReadsThatAbortAreBothTakenAfterTheProgramEnded) {
    BackupWorld(21, 0);
    g_world.data.erase("AUTOCLOSE/RESTARTPERIOD");
    g_world.programStartsAt = 0;
    g_world.programEndsAt = 3 * kSecondMs + 500;
    RunTicks(4);  // reads at 1, 2, 3 while it runs; 4 the first after
    EXPECT_EQ(g_world.exitCode, -1);
    RunTicks(1);
    EXPECT_TRUE(g_world.Has("log No restart period specified - ABORTING..."));
}

// A file this process has read whole, then found missing or empty however
// long, is being replaced: nothing is given up or restarted on it.
TEST(CheckedWrites, AFileReadWholeThenMissingOrEmptyDecidesNothing) {
    for (const DataFileState gap : {DataFileState::Missing, DataFileState::Empty}) {
        SCOPED_TRACE(gap == DataFileState::Missing ? "missing" : "empty");
        // The backup monitor: 10 s without the file, then its restart on time.
        BackupWorld(23, 44);
        RunTicks(5);
        g_world.dataFileState = gap;
        RunTicks(10);
        EXPECT_EQ(g_world.exitCode, -1);
        EXPECT_FALSE(g_world.Has("log No close time specified - ABORTING..."));
        g_world.dataFileState = DataFileState::Readable;
        RunTicks(70);
        EXPECT_EQ(g_world.Count("launch "), 1);
        EXPECT_EQ(g_world.exitCode, 1);

        // The crash watch: a proper close-down, then the file gone for a few
        // seconds across its two looks, before it has ever read it whole.
        ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
        g_world.registryHasHandle = true;
        g_world.registryHandle = 0x1234;
        g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
        g_world.ServerRunsFromNow();
        RunTicks(20);
        g_world.ServerGoneFromNow();
        g_world.dataFileState = gap;
        RunTicks(15);  // the check on tick 31 and the looks after it, 5 s in all
        EXPECT_EQ(g_world.Count("launch "), 0);
        g_world.dataFileState = DataFileState::Readable;
        RunTicks(40);
        EXPECT_EQ(g_world.Count("launch "), 0);
    }
}

// The closing server's program may end between a read of its half-written
// file and the look at the process list: a read taken before the look that
// found it gone gives nothing up.
TEST(CheckedWrites, AReadFromBeforeTheProgramEndedGivesNothingUp) {
    BackupWorld(21, 0);
    g_world.programStartsAt = 0;
    g_world.programEndsAt = INT64_MAX;
    g_world.beforeDataFileRead = [](int n) {
        if (n == 5) g_world.data.erase("AUTOCLOSE/LASTCLOSETIME");  // its rewrite, half-way
    };
    g_world.beforeProgramLookup = [] {
        if (g_world.data.count("AUTOCLOSE/LASTCLOSETIME") == 0) {
            g_world.Set("AUTOCLOSE/LASTCLOSETIME", "21:00");  // its rewrite done, its program gone
            g_world.programEndsAt = g_world.nowMs;
        }
    };
    RunTicks(20);
    EXPECT_EQ(g_world.exitCode, -1);
    EXPECT_TRUE(g_world.Logs().empty());
    EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], kRecord);
}

// A first read torn before the handle (the file's last line) does not stand
// for the handle: the record is written for the one the agreed reads give.
TEST(CheckedWrites, ATornFirstReadDoesNotStandForTheHandle) {
    BackupWorld(21, 0);
    int reads = 0;
    g_world.readText = [&reads](std::string* text) {
        if (++reads == 1) text->resize(text->find("[SERVER]"));
    };
    RunTicks(5);
    EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], kRecord);
    EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUEHWND"], "4242");
}

// A record a read showed, then lost to another program's older copy, is
// written again on the next agreed read.
TEST(CheckedWrites, ARecordLostAfterItWasShownIsWrittenAgain) {
    BackupWorld(21, 0);
    RunTicks(5);
    EXPECT_EQ(g_world.Count(std::string("write AUTOCLOSE/RESTARTDUE=") + kRecord), 1);
    for (const char* key : {"AUTOCLOSE/RESTARTDUE", "AUTOCLOSE/RESTARTDUEHWND", "AUTOCLOSE/RESTARTDUEUTC",
                            "AUTOCLOSE/RESTARTDUEBY"})
        g_world.data.erase(key);
    RunTicks(3);
    EXPECT_EQ(g_world.Count(std::string("write AUTOCLOSE/RESTARTDUE=") + kRecord), 2);
    EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], kRecord);
}

// A pending launch is made again only on a tick whose read finds the file
// readable: a backup that holds the file holds the launch too.
TEST(CheckedWrites, APendingLaunchWaitsForAReadableFile) {
    BackupWorld(23, 45);
    g_world.launchFailures = 1;
    RunTicks(11);
    ASSERT_EQ(g_world.Count("launch "), 1);
    g_world.dataFileState = DataFileState::Busy;
    RunTicks(30);
    EXPECT_EQ(g_world.Count("launch "), 1);
    g_world.dataFileState = DataFileState::Readable;
    RunTicks(10);
    EXPECT_EQ(g_world.Count("launch "), 2);
    EXPECT_EQ(g_world.exitCode, 1);
}

// A launch of ours shows its program a moment later: Restart now pressed in
// that moment starts no second server.
TEST(CheckedWrites, RestartNowRightAfterOurLaunchStartsNoSecondServer) {
    BackupWorld(23, 45);
    g_world.launchStartsServerAfterMs = -1;
    g_world.onLaunch = [] {
        // The program shows in the process list 300 ms after the shell returns.
        g_world.programStartsAt = g_world.nowMs + 300;
        g_world.programEndsAt = INT64_MAX;
        return true;
    };
    RunTicks(11);
    ASSERT_EQ(g_world.Count("launch "), 1);
    RestartServerNow();  // pressed at once
    EXPECT_EQ(g_world.Count("launch "), 1);
}
