// The close for an update: whose event is believed, and what the close keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/restart_now.h"
#include "fake_edge.h"
#include "fake_update_event.h"
#include "supervision/scheduled_restart.h"
#include "supervision/session.h"
#include "supervision/tick.h"
#include "supervision/update_signal.h"

namespace {
const char kUpdateLine[] = "log Autostart is closing down for an update...";
const char kWindowsLine[] = "log Autostart is closing down with Windows...";
const char kThisUser[] = "S-1-5-21-1-2-3-1001";  // the fake's user

// The server closed down properly at 08:30 on Monday for two hours and
// published handle 4242: a backup monitor owes it a restart at 10:30, and the
// fake's clock reads 09:00.
void ClosedDownWorld(RunMode mode) {
    ResetWorld(static_cast<int>(mode));
    g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
    g_world.Set("AUTOCLOSE/LASTCLOSE", "MON");
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", "08:30");
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", "02:00");
    g_world.Set("SERVER/HWND", "4242");
    g_world.launchStartsServerAfterMs = 500;
}

void SetUpdateEvent(const std::string& owner) {
    g_updateEvent.exists = true;
    g_updateEvent.set = true;
    g_updateEvent.owner = owner;
}

// Information events reported under the id.
int ReportedAs(uint16_t id) {
    int n = 0;
    for (const auto& e : g_world.reportedEvents) n += e.id == id && e.type == EventType::Information;
    return n;
}

std::vector<std::string> EventsSince(size_t first) {
    return std::vector<std::string>(g_world.events.begin() + static_cast<std::ptrdiff_t>(first), g_world.events.end());
}
}  // namespace

TEST(UpdateCloseOwner, OnlyTheSystemAdministratorsOrThisUser) {
    const char* const kWineGroup = "S-1-5-21-0-0-0-513";  // Wine's user's objects are owned by its group
    const struct {
        const char* owner;
        const char* thisUser;
        const char* ownDefaultOwner;
        bool closes;
    } cases[] = {
        {"S-1-5-18", kThisUser, kThisUser, true},            // LocalSystem: the installer as a service
        {"S-1-5-32-544", kThisUser, kThisUser, true},        // Administrators: an elevated installer
        {kThisUser, kThisUser, kThisUser, true},             // this user's own installer
        {"s-1-5-21-1-2-3-1001", kThisUser, kThisUser, true},  // SIDs in any case
        {kThisUser, kThisUser, "S-1-5-32-544", true},        // this user's, the copy elevated
        {kThisUser, kThisUser, "", true},
        {kWineGroup, kThisUser, kWineGroup, true},           // as this user's own objects are owned
        {"S-1-5-18", "", "", true},                          // the system's, even not knowing who we are
        {"S-1-5-21-1-2-3-1002", kThisUser, kThisUser, false},  // another user's
        {kWineGroup, kThisUser, kThisUser, false},           // a group's, where ours are not owned by it
        {"S-1-5-21-1-2-3-100", kThisUser, kThisUser, false},  // a prefix of ours is another SID
        {"S-1-5-21-1-2-3-10011", kThisUser, kThisUser, false},
        {"S-1-5-180", kThisUser, kThisUser, false},
        {"S-1-5-32-5440", kThisUser, kThisUser, false},
        {"S-1-5-32-545", kThisUser, kThisUser, false},       // Users
        {"S-1-1-0", kThisUser, kThisUser, false},            // Everyone
        {"S-1-5-11", kThisUser, kThisUser, false},           // Authenticated Users
        {"", kThisUser, kThisUser, false},                   // owner unreadable
        {"", "", "", false},
        {kThisUser, "", "", false},                          // a user's, not knowing we are that user
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + " / " + c.thisUser + " / " + c.ownDefaultOwner);
        EXPECT_EQ(MayCloseForUpdate(c.owner, c.thisUser, c.ownDefaultOwner), c.closes);
    }
}

// Whatever the run mode and whatever it is doing, an event the program may
// believe ends the run at the next tick: nothing started, its line and event,
// exit code 0, and the owed restart's record written if it was not yet, and
// kept.
TEST(UpdateClose, EndsEveryRunModeKeepingTheOwedRecord) {
    const struct {
        const char* name;
        RunMode mode;
        bool crashed;   // the server went without its mark: a crash watch would restart it
        bool serverUp;  // the server runs from the start
        int ticksBefore;
        bool recordBefore;  // the backup monitor recorded its owed restart before the event
    } cases[] = {
        {"backup monitor, its record written", RunMode::BackupMonitor, false, false, 5, true},
        {"backup monitor at its first tick", RunMode::BackupMonitor, false, false, 0, false},
        {"crash watch, a crash found once", RunMode::PermanentMonitor, true, false, 16, false},
        {"crash watch over a running server", RunMode::PermanentMonitor, false, true, 20, false},
        {"auto start before its launch", RunMode::AutoServerStart, true, false, 0, false},
        {"auto start beside a running server", RunMode::AutoServerStart, false, true, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClosedDownWorld(c.mode);
        if (c.crashed) g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "0");
        if (c.serverUp) g_world.ServerRunsFromNow();
        RunTicks(c.ticksBefore);
        ASSERT_EQ(g_world.Count("write AUTOCLOSE/RESTARTDUE="), c.recordBefore ? 1 : 0);
        const size_t first = g_world.events.size();
        const int launchesBefore = g_world.Count("launch ");
        SetUpdateEvent("S-1-5-18");
        RunTicks(300);

        EXPECT_EQ(g_world.exitCode, 0);
        EXPECT_EQ(g_world.Count("launch "), launchesBefore);
        EXPECT_EQ(g_world.Count("remove "), 0);
        EXPECT_EQ(g_world.Count("startbackupmonitor"), 0);
        std::vector<std::string> after = EventsSince(first);
        const bool recordsNow = c.mode == RunMode::BackupMonitor && !c.recordBefore;
        // Written at the close, on two reads that agree, when not yet.
        const size_t recordKeys = recordsNow ? 4 : 0;
        EXPECT_EQ(std::count_if(after.begin(), after.end(),
                                [](const std::string& e) { return e.rfind("write AUTOCLOSE/RESTARTDUE", 0) == 0; }),
                  static_cast<std::ptrdiff_t>(recordKeys));
        after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(std::min(recordKeys, after.size())));
        EXPECT_EQ(after, (std::vector<std::string>{"stoptimer", kUpdateLine, "quit 0"}));
        EXPECT_EQ(ReportedAs(1026), 1);
        if (c.mode == RunMode::BackupMonitor) {
            EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], "2026/12/14 10:30");
            EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUEHWND"], "4242");
        }
        // A step that ended the run leaves none to take a later close.
        EXPECT_FALSE(SupervisionStepUnderWay());
        EXPECT_TRUE(SessionHasEnded());
        RestartServerNow();
        EXPECT_EQ(g_world.Count("launch "), launchesBefore);
    }
}

// An event that is not set, or that another user made, closes nothing: the
// program goes on as it would without it, looking again on every tick.
TEST(UpdateClose, NotBelievedGoesOn) {
    const struct {
        const char* name;
        bool set;
        const char* owner;
    } cases[] = {
        {"there but not set", false, "S-1-5-18"},
        {"another user's", true, "S-1-5-21-1-2-3-1002"},
        {"owner unreadable", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld(static_cast<int>(RunMode::AutoServerStart));
        g_world.launchStartsServerAfterMs = 500;
        g_updateEvent.exists = true;
        g_updateEvent.set = c.set;
        g_updateEvent.owner = c.owner;
        RunTicks(5);
        EXPECT_EQ(g_world.Count("launch faxserver.exe"), 1);
        EXPECT_EQ(g_world.exitCode, 1);
        EXPECT_EQ(g_world.Count(kUpdateLine), 0);
        EXPECT_EQ(g_updateEvent.looks, g_world.tick);
    }
}

// Once the event has gone, a crash watch started after the update takes up
// the restart the closed backup monitor still owed.
TEST(UpdateClose, TheKeptRecordIsResumedAfterTheUpdate) {
    ClosedDownWorld(RunMode::BackupMonitor);
    RunTicks(3);
    SetUpdateEvent(kThisUser);
    RunTicks(1);
    ASSERT_EQ(g_world.exitCode, 0);
    g_updateEvent = FakeUpdateEvent();
    StartProgramAgain(static_cast<int>(RunMode::PermanentMonitor));
    RunTicks(16);
    EXPECT_EQ(g_world.Logs(), (std::vector<std::string>{
                                  "Autostart is resuming the restart after an automatic close-down..."}));
    EXPECT_EQ(g_world.Count("startbackupmonitor"), 1);
    EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], "2026/12/14 10:30");
}

// The Restart Manager's close (ENDSESSION_CLOSEAPP) is the session's end but
// for an update: only the line differs, and the record stays as it does.
TEST(UpdateClose, TheSessionsEndForAnUpdateSaysSo) {
    const struct {
        SessionEndCause cause;
        const char* line;
        uint16_t eventId;
    } cases[] = {
        {SessionEndCause::Windows, kWindowsLine, 1023},
        {SessionEndCause::Update, kUpdateLine, 1026},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ClosedDownWorld(RunMode::BackupMonitor);
        RunTicks(3);
        const size_t first = g_world.events.size();
        OnSessionEnding();
        RecordOwedRestartBeforeSessionEnds();
        OnSessionEnded(c.cause);
        // Windows' end may follow the installer's: it adds nothing.
        OnSessionEnded(SessionEndCause::Windows);
        RunTicks(10);
        EXPECT_EQ(EventsSince(first), (std::vector<std::string>{"stoptimer", c.line, "quit 0"}));
        EXPECT_EQ(ReportedAs(c.eventId), 1);
        EXPECT_EQ(g_world.exitCode, 0);
        EXPECT_EQ(g_world.data["AUTOCLOSE/RESTARTDUE"], "2026/12/14 10:30");
    }
}
