// Decisions on the data file: a busy read decides nothing, a decision that acts
// waits for two reads in a row that agree, and the crash check looks for the
// server's window before it reads the close-down mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "fake_edge.h"
#include "files/data_file.h"

namespace {
const DataFileState kReadable = DataFileState::Readable;
const DataFileState kMissing = DataFileState::Missing;
const DataFileState kBusy = DataFileState::Busy;
const char kCannotRead[] = "Autostart cannot read the fax server data file - waiting...";

// A crash watch over a server that published its handle and then closed down.
void ClosedDownServerWorld(const char* validCloseDown) {
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", validCloseDown);
}

// A backup monitor whose restart is due from 08:30 on Monday (the clock starts at 09:00).
void DueRestartWorld() {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.launchStartsServerAfterMs = 500;
    g_world.Set("AUTOCLOSE/LASTCLOSE", "MON");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", "08:00");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "00:30");
}
}  // namespace

TEST(BusyDataFile, CrashCheckWaitsForTheFileThenDecidesOnItsContent) {
    const struct {
        const char* validCloseDown;
        int launches;
    } cases[] = {{"0", 1}, {"1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.validCloseDown);
        ClosedDownServerWorld(c.validCloseDown);
        g_world.dataFileState = kBusy;
        RunTicks(40);
        // Due on tick 16, and again on every tick while the file is held.
        EXPECT_TRUE(g_world.events.empty());
        EXPECT_TRUE(g_world.handleLookupTicks.empty());
        EXPECT_EQ(g_world.dataFileReadTicks.size(), 25u);

        g_world.dataFileState = kReadable;
        RunTicks(2);  // found on tick 41 and again on 42
        EXPECT_EQ(g_world.Count("launch "), c.launches);
        RunTicks(20);  // a proper close-down clears the counters: the next check is 15 ticks on
        // A restart whose server never comes is found again 11 ticks on.
        const std::vector<int> expected = c.launches ? std::vector<int>{41, 42, 53, 54} : std::vector<int>{41, 56};
        EXPECT_EQ(g_world.handleLookupTicks, expected);
    }
}

TEST(BusyDataFile, CrashCheckActsOnlyOnTwoReadsInARowThatAgree) {
    const struct {
        const char* name;
        std::function<void(int)> change;  // the file before each read
        std::vector<int> lookups;         // up to tick 19
        bool restart;
    } cases[] = {
        {"a close-down mark written after the first read", [](int n) {
             if (n == 2) g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
         }, {16, 17}, false},
        {"one read caught the server half-way: the mark missing", [](int n) {
             if (n == 1) g_world.data.erase("FAXSERVERMAIN/VALIDCLOSEDOWN");
             else g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
         }, {16, 17}, false},
        {"busy between two finds: found twice more", [](int n) {
             g_world.dataFileState = n == 2 ? kBusy : kReadable;
         }, {16, 18, 19}, true},
        {"the handle changed between two finds", [](int n) {
             g_world.Set("SERVER/HWND", n == 1 ? "11" : "12");
         }, {16, 17, 18}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClosedDownServerWorld("0");
        g_world.administrator = false;  // the handle from the data file, as the file changes
        g_world.Set("SERVER/HWND", "4242");
        g_world.beforeDataFileRead = c.change;
        RunTicks(15);
        RunTicks(4);
        EXPECT_EQ(g_world.Count("launch "), c.restart ? 1 : 0);
        std::vector<int> lookups;
        for (int t : g_world.handleLookupTicks)
            if (t <= 19) lookups.push_back(t);
        EXPECT_EQ(lookups, c.lookups);
    }
}

TEST(BusyDataFile, CrashCheckLooksForTheWindowBeforeTheMark) {
    // The server writes its proper close-down mark, then closes its window,
    // just as the check looks for the window: the mark is read after both.
    ClosedDownServerWorld("0");
    g_world.ServerRunsFromNow();
    g_world.beforeProbe = [](int n) {
        if (n != 1) return;
        g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
        g_world.ServerGoneFromNow();
    };
    RunTicks(35);
    // Nothing found on 16, so the next check is 15 ticks on, not on 17.
    EXPECT_EQ(g_world.dataFileReadTicks, (std::vector<int>{16, 31}));
    EXPECT_TRUE(g_world.events.empty());
}

TEST(BusyDataFile, ScheduledRestartNeitherAbortsNorRestartsUntilReadable) {
    DueRestartWorld();
    g_world.dataFileState = kBusy;
    EXPECT_EQ(RunTicks(30), 30);
    EXPECT_EQ(g_world.dataFileReadTicks.size(), 30u);  // a tick ran while the file was held
    EXPECT_TRUE(g_world.events.empty());
    EXPECT_EQ(g_world.texts.count(DialogLine::Status), 0u);
    EXPECT_TRUE(g_world.texts.count(DialogLine::Clock));

    g_world.dataFileState = kReadable;
    RunTicks(1);  // the first read after the busy spell is only remembered
    EXPECT_EQ(g_world.Count("launch "), 0);
    EXPECT_EQ(g_world.texts[DialogLine::Status], "Waiting to restart Velmora at 08:30...");
    RunTicks(1);
    EXPECT_EQ(g_world.Count("launch "), 1);
    RunTicks(2);  // the window, then the read that shows the keys written after it
    EXPECT_EQ(g_world.exitCode, 1);
    EXPECT_EQ(g_world.Count("log No close time"), 0);
}

TEST(BusyDataFile, ScheduledRestartActsOnlyOnTwoReadsInARowThatAgree) {
    const struct {
        const char* name;
        const char* key;       // missing from every other read
        const char* wrongLine; // what a single torn read would have done
    } cases[] = {
        // Tomorrow's close day missing: any day would do, and the restart came today.
        {"close day", "AUTOCLOSE/LASTCLOSE", nullptr},
        {"close time", "AUTOCLOSE/LASTCLOSETIME", "log No close time specified - ABORTING..."},
        {"restart period", "AUTOCLOSE/RESTARTPERIOD", "log No restart period specified - ABORTING..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DueRestartWorld();
        g_world.Set("AUTOCLOSE/LASTCLOSE", "TUE");  // tomorrow's restart, not today's
        const std::string key = c.key;
        const std::string kept = g_world.data[key];
        g_world.beforeDataFileRead = [key, kept](int n) {
            if (n % 2) g_world.data.erase(key);
            else g_world.Set(key, kept);
        };
        EXPECT_EQ(RunTicks(60), 60);
        EXPECT_TRUE(g_world.events.empty());
        if (c.wrongLine) {
            EXPECT_FALSE(g_world.Has(c.wrongLine));
        }

        // Two reads that agree on a missing close time do abort.
        // (A missing key is judged on reads taken after a look found the server's
        // program gone: the first read that lacks it only asks for that look.)
        g_world.beforeDataFileRead = nullptr;
        g_world.data.erase(key);
        RunTicks(c.wrongLine ? 3 : 4);
        EXPECT_EQ(g_world.exitCode, c.wrongLine ? 0 : 1);
    }
}

TEST(BusyDataFile, MissingFileStillAborts) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.dataFileState = kMissing;
    // Missing at every read for 10 s: no file, every key at its default.
    EXPECT_EQ(RunTicks(30), 12);
    EXPECT_EQ(g_world.Logs(), std::vector<std::string>{"No close time specified - ABORTING..."});
}

TEST(BusyDataFile, AFileBusyForAMinuteIsReportedOnce) {
    const struct {
        RunMode mode;
        int firstRead;  // the tick of the first read: the line comes 60 ticks later
    } cases[] = {{RunMode::BackupMonitor, 1}, {RunMode::PermanentMonitor, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        if (c.mode == RunMode::BackupMonitor) {
            DueRestartWorld();
        } else {
            ClosedDownServerWorld("0");
        }
        g_world.dataFileState = kBusy;
        RunTicks(c.firstRead + 59);
        EXPECT_TRUE(g_world.events.empty());
        RunTicks(1);
        EXPECT_EQ(g_world.Logs(), std::vector<std::string>{kCannotRead});
        RunTicks(200);
        EXPECT_EQ(g_world.Logs(), std::vector<std::string>{kCannotRead});
        // Readable again: nothing more is said, and the decision comes.
        g_world.dataFileState = kReadable;
        RunTicks(3);
        EXPECT_EQ(g_world.Count("log " + std::string(kCannotRead)), 1);
        EXPECT_EQ(g_world.Count("launch "), 1);
    }
}

TEST(BusyDataFile, TheAutoStartAgreesOnlyWithTheTickJustBefore) {
    // The server runs on tick 1 (its file has no close time), is gone on ticks
    // 2 to 4, and runs again: a read from before the gap confirms nothing.
    ResetWorld(static_cast<int>(RunMode::AutoServerStart));
    g_world.launchFailures = 100;
    g_world.ServerRunsFromNow();
    RunTicks(1);
    g_world.ServerGoneFromNow();
    RunTicks(3);
    g_world.ServerRunsFromNow();
    RunTicks(1);
    EXPECT_EQ(g_world.exitCode, -1);
    RunTicks(1);
    EXPECT_EQ(g_world.Logs().back(), "No close time specified - ABORTING...");
    EXPECT_EQ(g_world.exitCode, 0);
}

// A rewrite empties the file for a moment; a file left empty stays so. The
// first waits like a busy file, the second reads as a file without keys.
TEST(EmptyDataFile, EmptyForAMomentWaitsEmptyForGoodHasNoKeys) {
    const struct {
        const char* name;
        std::vector<DataFileState> reads;  // then readable
        int abortTick;                     // 0: no abort
    } cases[] = {
        // One empty read among whole ones: nothing decided on it, the restart follows.
        {"emptied for a moment", {kReadable, DataFileState::Empty}, 0},
        // Empty on every read: no close time once it has stayed empty for 15 s.
        {"left empty", std::vector<DataFileState>(40, DataFileState::Empty), 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DueRestartWorld();
        g_world.dataFileReadStates.assign(c.reads.begin(), c.reads.end());
        RunTicks(30);
        if (c.abortTick == 0) {
            EXPECT_EQ(g_world.Count("log No close time"), 0);
            EXPECT_EQ(g_world.Count("launch "), 1);
        } else {
            EXPECT_EQ(g_world.tick, c.abortTick);
            EXPECT_EQ(g_world.Logs(), std::vector<std::string>{"No close time specified - ABORTING..."});
        }
    }
}
