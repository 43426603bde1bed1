#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "fake_edge.h"
#include "supervision/server_response.h"
#include "supervision/tick.h"

namespace {
const char kNotResponding[] = "log Autostart finds the fax server not responding...";
const char kRespondingAgain[] = "log Autostart finds the fax server responding again...";

struct Look {
    uint32_t atMs;
    bool responds;
    ResponseNews news;
};

const ResponseNews N = ResponseNews::Nothing;
const ResponseNews Hung = ResponseNews::NotResponding;
const ResponseNews Again = ResponseNews::RespondingAgain;
}  // namespace

// Looks 15 s apart, as the crash watch makes them while the window is there.
TEST(ServerResponse, ASpellIsToldAfterTwoMinutesOfLooksAndItsEndOnce) {
    const uint32_t wrapSoon = 0xFFFFFFFFu - 60000;  // the tick count wraps inside the spell
    const struct {
        const char* name;
        std::vector<Look> looks;
    } cases[] = {
        {"answering throughout", {{0, true, N}, {15000, true, N}, {30000, true, N}}},
        {"not responding at fewer looks than two minutes' worth",
         {{0, false, N}, {15000, false, N}, {105000, false, N}, {119999, false, N}, {120000 + 15000, true, N}}},
        {"not responding for two minutes, then answering",
         {{0, true, N},
          {15000, false, N},
          {30000, false, N},
          {120000, false, N},
          {135000, false, Hung},
          {150000, false, N},
          {600000, false, N},
          {615000, true, Again},
          {630000, true, N}}},
        {"one answer in the middle starts the count again",
         {{0, false, N}, {105000, false, N}, {110000, true, N}, {115000, false, N}, {230000, false, N},
          {235000, false, Hung}}},
        {"a second spell is told again",
         {{0, false, N}, {120000, false, Hung}, {135000, true, Again}, {150000, false, N},
          {270000, false, Hung}, {285000, true, Again}}},
        {"across the tick count's wrap",
         {{wrapSoon, false, N}, {wrapSoon + 119999, false, N}, {wrapSoon + 120000, false, Hung},
          {wrapSoon + 135000, true, Again}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseWatch watch = {false, 0, false};
        for (const Look& look : c.looks) {
            SCOPED_TRACE(look.atMs);
            EXPECT_EQ(NoteServerResponse(&watch, look.responds, look.atMs), look.news);
        }
    }
}

// The crash watch tells a hung server once, two minutes after the first look
// that found it so, and never restarts or launches for it; the warning goes to
// the event log, the recovery as information. While in doubt it looks on every
// tick, so the two minutes and the answer again are seen to the tick.
TEST(ServerResponse, TheCrashWatchTellsAHungServerAndLeavesItBe) {
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    g_world.ServerRunsFromNow();
    g_world.serverHangsFrom = 20000;   // the check on tick 31 is the first to find it
    g_world.serverHangsUntil = 200000;  // answering again from tick 200
    RunTicks(150);
    EXPECT_EQ(g_world.Count(kNotResponding), 0);
    RunTicks(1);
    EXPECT_EQ(g_world.Logs(), std::vector<std::string>{kNotResponding + 4});
    RunTicks(48);
    EXPECT_EQ(g_world.Count(kRespondingAgain), 0);
    RunTicks(1);
    EXPECT_EQ(g_world.Count(kRespondingAgain), 1);
    std::vector<int> looks = {16};
    for (int tick = 31; tick <= 200; ++tick) looks.push_back(tick);
    looks.push_back(211);  // back to the checks' cadence
    RunTicks(15);
    EXPECT_EQ(g_world.responseLookTicks, looks);
    RunTicks(300);
    EXPECT_EQ(g_world.Count(kNotResponding), 1);
    EXPECT_EQ(g_world.Count(kRespondingAgain), 1);
    EXPECT_EQ(g_world.Count("launch "), 0);
    EXPECT_EQ(g_world.exitCode, -1);
    ASSERT_EQ(g_world.reportedEvents.size(), 2u);
    EXPECT_EQ(g_world.reportedEvents[0].id, 2051);
    EXPECT_EQ(g_world.reportedEvents[0].type, EventType::Warning);
    EXPECT_EQ(g_world.reportedEvents[1].id, 2052);
    EXPECT_EQ(g_world.reportedEvents[1].type, EventType::Information);
}

// A hung server that then goes (ended by a person, or crashed) is no server
// answering again: the crash watch's own lines follow, and the next server's
// spell starts afresh.
TEST(ServerResponse, AWindowThatGoesEndsTheSpellUntold) {
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    g_world.ServerRunsFromNow();
    g_world.serverHangsFrom = 0;
    g_world.launchStartsServerAfterMs = 300;
    RunTicks(160);
    ASSERT_EQ(g_world.Count(kNotResponding), 1);
    g_world.ServerGoneFromNow();
    g_world.serverHangsFrom = INT64_MAX;
    RunTicks(60);
    EXPECT_EQ(g_world.Count(kRespondingAgain), 0);
    EXPECT_EQ(g_world.Count("launch "), 1);  // the crash restart, as for any server gone
    // The restarted server hangs in its turn: told again, after its own two minutes.
    g_world.serverHangsFrom = g_world.nowMs;
    RunTicks(100);
    EXPECT_EQ(g_world.Count(kNotResponding), 1);
    RunTicks(60);
    EXPECT_EQ(g_world.Count(kNotResponding), 2);
}

namespace {
// An auto start beside a server it did not start, whose restart is days away.
void AutoStartBesideAServerThatHangsFrom(int64_t ms) {
    ResetWorld(static_cast<int>(RunMode::AutoServerStart));
    g_world.Set("AUTOCLOSE/LASTCLOSE", "SAT");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", "10:00");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "01:00");
    g_world.ServerRunsFromNow();
    g_world.serverHangsFrom = ms;
}
}  // namespace

// The auto start beside a server it did not start watches it as well, unless
// a crash watch runs, which tells the same spell itself.
TEST(ServerResponse, TheAutoStartBesideARunningServerTellsItToo) {
    AutoStartBesideAServerThatHangsFrom(5000);
    g_world.serverHangsUntil = 200000;
    RunTicks(124);
    EXPECT_EQ(g_world.Count(kNotResponding), 0);
    RunTicks(1);
    EXPECT_EQ(g_world.Count(kNotResponding), 1);
    RunTicks(100);
    EXPECT_EQ(g_world.Count(kRespondingAgain), 1);
    EXPECT_EQ(g_world.Count("launch "), 0);
}

TEST(ServerResponse, TheAutoStartLeavesTheSpellToACrashWatch) {
    AutoStartBesideAServerThatHangsFrom(5000);
    g_world.crashWatchRoleTaken = true;
    RunTicks(200);
    EXPECT_EQ(g_world.Count(kNotResponding), 0);
    // The crash watch ends mid-spell: the count starts afresh, from the next look.
    g_world.crashWatchRoleTaken = false;
    RunTicks(120);
    EXPECT_EQ(g_world.Count(kNotResponding), 0);
    RunTicks(1);
    EXPECT_EQ(g_world.Count(kNotResponding), 1);
}
