#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/restart_now.h"
#include "fake_edge.h"
#include "supervision/server_program.h"

namespace {
const char kProgramWithoutWindow[] =
    "log Autostart finds the fax server program running without its window - waiting...";

enum class Server { Window, ProgramOnly, Neither };
enum class Caller { AutoStart, CrashWatch, ScheduledRestart, RestartNow };

// Puts each caller where it would launch, with the server as given, and runs it.
void RunCaller(Caller caller, Server server) {
    switch (caller) {
    case Caller::AutoStart:
        ResetWorld(static_cast<int>(RunMode::AutoServerStart));
        break;
    case Caller::CrashWatch:
        ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
        g_world.registryHasHandle = true;
        g_world.registryHandle = 0x1234;  // published, no close-down mark
        break;
    case Caller::ScheduledRestart:
    case Caller::RestartNow:
        ResetWorld(static_cast<int>(RunMode::BackupMonitor));
        g_world.Set("AUTOCLOSE/LASTCLOSE", "MON");  // due since 08:30 on Monday 09:00
        g_world.Set("AUTOCLOSE/LASTCLOSETIME", "08:00");
        g_world.Set("AUTOCLOSE/RESTARTPERIOD", "00:30");
        break;
    }
    if (server == Server::Window) g_world.ServerRunsFromNow();
    if (server == Server::ProgramOnly) g_world.programStartsAt = 0;
    g_world.launchStartsServerAfterMs = 500;
    if (caller == Caller::RestartNow) {
        RestartServerNow();
    } else {
        RunTicks(20);
    }
}
}  // namespace

TEST(ServerProgram, NoLaunchWhileTheWindowOrTheProgramIsThere) {
    const struct {
        Caller caller;
        Server server;
        bool launched;
        bool lookedUp;  // the process list taken: only when no window is found
        int exitCode;   // -1: still running
        bool lineSaid;
    } cases[] = {
        {Caller::AutoStart, Server::Window, false, false, 0, false},  // on to the restart, due: ends
        {Caller::AutoStart, Server::ProgramOnly, false, true, -1, true},
        {Caller::AutoStart, Server::Neither, true, true, 1, false},
        {Caller::CrashWatch, Server::Window, false, false, -1, false},
        {Caller::CrashWatch, Server::ProgramOnly, false, true, -1, true},
        {Caller::CrashWatch, Server::Neither, true, true, -1, false},
        {Caller::ScheduledRestart, Server::Window, false, false, 0, false},
        {Caller::ScheduledRestart, Server::ProgramOnly, false, true, -1, true},  // waits for it
        {Caller::ScheduledRestart, Server::Neither, true, true, 1, false},
        {Caller::RestartNow, Server::Window, false, false, -1, false},
        {Caller::RestartNow, Server::ProgramOnly, false, true, -1, false},
        {Caller::RestartNow, Server::Neither, true, true, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "caller " << static_cast<int>(c.caller) << ", server "
                                        << static_cast<int>(c.server));
        RunCaller(c.caller, c.server);
        EXPECT_EQ(g_world.Count("launch "), c.launched ? 1 : 0);
        EXPECT_EQ(!g_world.programLookupTicks.empty(), c.lookedUp);
        EXPECT_EQ(g_world.exitCode, c.exitCode);
        EXPECT_EQ(g_world.Count(kProgramWithoutWindow), c.lineSaid ? 1 : 0);
        // Nothing is written for a restart that is not made.
        if (!c.launched) {
            EXPECT_EQ(g_world.Count("write SAFETYSTART"), 0);
            EXPECT_EQ(g_world.Count("write AUTOCLOSE/LASTSTART"), 0);
            EXPECT_EQ(g_world.Count("write AUTOCLOSE/STARTUPDONE"), 0);
        }
    }
}

TEST(ServerProgram, CrashWatchRestartsOnlyOnceTheProgramHasEnded) {
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    g_world.launchStartsServerAfterMs = 500;
    g_world.ServerClosesFromNow(25000);  // window gone, no mark, the program lingers
    RunTicks(60);
    // Found on 16 and 17 while the program runs; found again on 32 and 33,
    // after its end. The process list comes first at every check.
    ASSERT_EQ(g_world.Count("launch "), 1);
    EXPECT_EQ(g_world.programLookupTicks, (std::vector<int>{16, 17, 32, 33}));
    EXPECT_EQ(g_world.Logs(),
              (std::vector<std::string>{kProgramWithoutWindow + 4,
                                        "Autostart has identified improper fax server closedown...",
                                        "Autostart is restarting fax server system...",
                                        "Autostart HAS restarted fax server successfully..."}));

    // A second spell is said again.
    g_world.ServerClosesFromNow(20000);
    g_world.events.clear();
    RunTicks(60);
    EXPECT_EQ(g_world.Count(kProgramWithoutWindow), 1);
    EXPECT_EQ(g_world.Count("launch "), 1);
}

TEST(ServerProgram, RestartNowWaitsForTheProgramWithinItsBound) {
    const struct {
        int64_t lingersMs;
        bool launched;
    } cases[] = {{4000, true}, {20000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lingersMs);
        ResetWorld(static_cast<int>(RunMode::BackupMonitor));
        g_world.ServerRunsFromNow();
        g_world.serverGoesAt = 1000;
        g_world.programStartsAt = 0;
        g_world.programEndsAt = 1000 + c.lingersMs;
        RestartServerNow();
        EXPECT_EQ(g_world.Count("launch "), c.launched ? 1 : 0);
        // About 10 s at most, the look-ups' own time included.
        EXPECT_EQ(g_world.pausedMs, c.launched ? 1000 + c.lingersMs : 10010);
        EXPECT_EQ(g_world.exitCode, c.launched ? 2 : -1);
    }
}

// A program is never taken for the server: the restart waits for its window or its end.
TEST(ServerProgram, PendingScheduledRestartWaitsForAProgramWithoutItsWindow) {
    // The launch fails (the program held), then someone starts the server, slow to show its window.
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.Set("AUTOCLOSE/LASTCLOSE", "MON");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", "08:00");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "00:30");
    g_world.launchFailures = 1;
    RunTicks(13);
    ASSERT_EQ(g_world.Count("launch "), 1);
    g_world.programStartsAt = g_world.nowMs;
    RunTicks(30);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_EQ(g_world.exitCode, -1);
    EXPECT_EQ(g_world.Count(kProgramWithoutWindow), 1);
    g_world.ServerRunsFromNow();
    RunTicks(10);
    EXPECT_EQ(g_world.Count("launch "), 1);
    EXPECT_EQ(g_world.exitCode, 0);
    EXPECT_FALSE(g_world.Has("write AUTOCLOSE/LASTSTART=MON"));
}

TEST(ServerProgram, ImageNameMatchesInAnyCaseWithOrWithoutAPath) {
    const struct {
        const char* name;
        bool server;
    } cases[] = {
        {"FAXSERVER.EXE", true},
        {"faxserver.exe", true},
        {"FaxServer.Exe", true},
        {"C:\\Velmora\\FAXSERVER.EXE", true},
        {"/opt/velmora/faxserver.exe", true},
        {"FAXSERVER.EX", false},
        {"FAXSERVER.EXE.bak", false},
        {"OLDFAXSERVER.EXE", false},
        {"FAXSERVER", false},
        {"C:\\FAXSERVER.EXE\\other.exe", false},
        {"", false},
        {"autostartup.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsFaxServerImage(c.name), c.server) << c.name;
}

// Seen from session 2. A window shows in its own session only: a server that
// runs in another session only is no program without its window here. One
// whose session cannot be asked, or when ours cannot, is taken for this
// session's, so that the crash watch warns rather than stays quiet.
TEST(ServerProgram, PlaceFromTheProcessListAndTheSessions) {
    const ProcessSession kOurs = {true, 2};
    const ProcessSession kUnknown = {false, 0};
    const ListedProcess kOther = {false, {false, 0}};  // not the server: its session is not asked
    const ListedProcess kServerHere = {true, {true, 2}};
    const ListedProcess kServerInSession0 = {true, {true, 0}};
    const ListedProcess kServerInSession3 = {true, {true, 3}};
    const ListedProcess kServerUnasked = {true, {false, 0}};
    const ServerProgramPlace kNone = ServerProgramPlace::None;
    const ServerProgramPlace kHere = ServerProgramPlace::ThisSession;
    const ServerProgramPlace kElsewhere = ServerProgramPlace::OtherSessionOnly;
    const struct {
        const char* what;
        std::vector<ListedProcess> list;
        ProcessSession ours;
        ServerProgramPlace place;
    } cases[] = {
        {"an empty list", {}, kOurs, kNone},
        {"no server", {kOther, kOther}, kOurs, kNone},
        {"the server here", {kOther, kServerHere, kOther}, kOurs, kHere},
        {"the server in another session", {kOther, kServerInSession3}, kOurs, kElsewhere},
        {"the server in session 0", {kServerInSession0}, kOurs, kElsewhere},
        {"in two other sessions", {kServerInSession0, kServerInSession3}, kOurs, kElsewhere},
        {"elsewhere first, then here", {kServerInSession3, kOther, kServerHere}, kOurs, kHere},
        {"here first, then elsewhere", {kServerHere, kServerInSession3}, kOurs, kHere},
        {"one that cannot be asked", {kServerUnasked}, kOurs, kHere},
        {"elsewhere, and one that cannot be asked", {kServerInSession3, kServerUnasked}, kOurs, kHere},
        {"ours unknown, the server in session 3", {kServerInSession3}, kUnknown, kHere},
        {"ours unknown, no server", {kOther}, kUnknown, kNone},
        {"ours is session 0 (a first user's on XP)", {kServerInSession0}, {true, 0}, kHere},
    };
    for (const auto& c : cases) {
        ServerProgramPlace place = ServerProgramPlace::None;
        for (const ListedProcess& process : c.list) place = PlaceWithProcess(place, process, c.ours);
        EXPECT_EQ(place, c.place) << c.what;
    }
}

// The system's process list names each image in UTF-16. Only ASCII can spell
// the server's name; a unit past it, or a NUL inside the name, must not let a
// longer or another name pass, nor may a name cut to fit.
TEST(ServerProgram, ImageNameFromTheSystemListInEightBits) {
    const struct {
        const char* what;
        std::u16string units;
        size_t capacity;
        bool fits;
        std::string narrow;
        bool server;
    } cases[] = {
        {"the server's", u"FAXSERVER.EXE", 260, true, "FAXSERVER.EXE", true},
        {"in lower case", u"faxserver.exe", 260, true, "faxserver.exe", true},
        {"just fitting", u"FAXSERVER.EXE", 14, true, "FAXSERVER.EXE", true},
        {"one short", u"FAXSERVER.EXE", 13, false, "", false},
        {"with a path", u"C:\\Velmora\\FAXSERVER.EXE", 14, true, "FAXSERVER.EXE", true},
        {"a long path", std::u16string(300, u'a') + u"\\FAXSERVER.EXE", 260, true, "FAXSERVER.EXE", true},
        {"a long name that would be cut after a server's",
         std::u16string(245, u'a') + u"\\FAXSERVER.EXE" + std::u16string(300, u'b'), 260, false, "", false},
        {"a NUL inside", std::u16string(u"FAXSERVER.EXE\0x", 15), 260, true, "FAXSERVER.EXE?x", false},
        {"a letter past ASCII", u"FAXSERV\u00C9R.EXE", 260, true, "FAXSERV?R.EXE", false},
        {"past ASCII, its low byte an R", u"FAXSERVE\u0152.EXE", 260, true, "FAXSERVE?.EXE", false},
        {"a surrogate pair", u"FAX\U0001F4E0.EXE", 260, true, "FAX??.EXE", false},
        {"empty (the idle process)", u"", 260, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char out[300];
        std::memset(out, 'z', sizeof out);
        const bool fits =
            NarrowImageName(reinterpret_cast<const uint16_t*>(c.units.data()), c.units.size(), out, c.capacity);
        EXPECT_EQ(fits, c.fits);
        EXPECT_EQ(std::string(out), c.narrow);
        EXPECT_EQ(IsFaxServerImage(out), c.server);
    }
}

// The list is taken again into a larger buffer while the system says it is
// too small: enough for what it needs and a little more, never a size that
// wraps or runs away.
TEST(ServerProgram, ProcessListBufferGrowsWithinItsBound) {
    const uint32_t kKiB = 1024, kMiB = 1024 * 1024;
    const struct {
        const char* what;
        uint32_t tried;
        uint32_t needed;
        uint32_t next;
    } cases[] = {
        {"a quarter more than it needs", 256 * kKiB, 400 * kKiB, 500 * kKiB},
        {"no need said: twice", 256 * kKiB, 0, 512 * kKiB},
        {"a need no larger than tried: twice", 512 * kKiB, 300 * kKiB, kMiB},
        {"never below the first size", 0, 10 * kKiB, kFirstProcessListBytes},
        {"a need just under the most", 60 * kMiB, 63 * kMiB, kMostProcessListBytes},
        {"twice past the most: the most", 40 * kMiB, 0, kMostProcessListBytes},
        {"the most needed exactly", 60 * kMiB, kMostProcessListBytes, kMostProcessListBytes},
        {"more than the most", 60 * kMiB, kMostProcessListBytes + 1, 0},
        {"the most already tried", kMostProcessListBytes, 0, 0},
        {"a need that would wrap", 256 * kKiB, 0xFFFFFFF0u, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(NextProcessListBytes(c.tried, c.needed), c.next) << c.what;
}
