// A data file held by another program gives defaults, not answers: no decision rests on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "fake_edge.h"
#include "files/data_file.h"
#include "resource.h"

namespace {
const DataFileState kReadable = DataFileState::Readable;
const DataFileState kMissing = DataFileState::Missing;
const DataFileState kBusy = DataFileState::Busy;

// A crash watch over a server that published its handle and then closed down.
void ClosedDownServerWorld(const char* validCloseDown) {
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", validCloseDown);
}
}  // namespace

TEST(DataFileState, OpenErrorsAndWhenReadsCount) {
    EXPECT_EQ(DataFileStateAfterOpenError(2), kMissing);   // file not found
    EXPECT_EQ(DataFileStateAfterOpenError(3), kMissing);   // path not found
    EXPECT_EQ(DataFileStateAfterOpenError(32), kBusy);     // sharing violation
    EXPECT_EQ(DataFileStateAfterOpenError(33), kBusy);     // lock violation
    EXPECT_EQ(DataFileStateAfterOpenError(5), kBusy);      // access denied

    const struct {
        DataFileState before, after;
        bool count;
    } cases[] = {
        {kReadable, kReadable, true}, {kMissing, kMissing, true},  {kReadable, kBusy, false},
        {kBusy, kReadable, false},    {kMissing, kReadable, false}, {kReadable, kMissing, false},
        {kBusy, kBusy, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadsCount(c.before, c.after), c.count)
            << static_cast<int>(c.before) << " " << static_cast<int>(c.after);
}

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
        EXPECT_EQ(g_world.dataFileProbeCount, 25);

        g_world.dataFileState = kReadable;
        RunTicks(1);
        EXPECT_EQ(g_world.handleLookupTicks, std::vector<int>{41});
        EXPECT_EQ(g_world.Count("launch "), c.launches);
        RunTicks(20);  // a proper close-down clears the counters: the next check is 15 ticks on
        ASSERT_EQ(g_world.handleLookupTicks.size(), 2u);
        EXPECT_EQ(g_world.handleLookupTicks[1], c.launches ? 52 : 56);
    }
}

TEST(BusyDataFile, ReadsVoidWhenTheFileBecameBusyMeanwhile) {
    ClosedDownServerWorld("1");
    // Readable when asked before the reads, busy by the time they were made.
    RunTicks(15);
    g_world.dataFileState = kBusy;
    g_world.dataFileProbes = {kReadable};
    RunTicks(1);
    EXPECT_EQ(g_world.handleLookupTicks, std::vector<int>{16});
    EXPECT_TRUE(g_world.events.empty());
}

TEST(BusyDataFile, ScheduledRestartNeitherAbortsNorRestartsUntilReadable) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.Set("AUTOCLOSE/LASTCLOSE", "MON");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", "08:00");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "00:30");
    g_world.dataFileState = kBusy;
    EXPECT_EQ(RunTicks(30), 30);
    EXPECT_TRUE(g_world.events.empty());
    EXPECT_EQ(g_world.texts.count(IDC_STATUS_TEXT), 0u);
    EXPECT_TRUE(g_world.texts.count(IDC_CLOCK_TEXT));

    g_world.dataFileState = kReadable;
    RunTicks(1);
    EXPECT_EQ(g_world.exitCode, 1);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_EQ(g_world.Count("log No close time"), 0);
}

TEST(BusyDataFile, MissingFileStillAborts) {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.dataFileState = kMissing;
    EXPECT_EQ(RunTicks(30), 1);
    EXPECT_EQ(g_world.Logs(), std::vector<std::string>{"No close time specified - ABORTING..."});
}
