// The fake edge: the same declarations the Windows build implements.
#include "fake_edge.h"
#include "fake_update_event.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/command_line.h"
#include "base/decimal.h"
#include "data_bytes.h"
#include "files/data_file.h"
#include "files/data_file_read.h"
#include "files/ini_edit.h"
#include "files/restart_log.h"
#include "supervision/fax_server.h"
#include "supervision/front_end.h"
#include "supervision/handle_lookup.h"
#include "supervision/other_copies.h"
#include "supervision/record_writer.h"
#include "supervision/scheduled_restart.h"
#include "supervision/server_program.h"
#include "supervision/session.h"
#include "supervision/tick.h"
#include "supervision/update_signal.h"

// Simulates the machine around the supervision loop: answers are worked out from g_world and
// g_updateEvent, and the loop's actions are appended to g_world.events in the order they happen.
// RunTicks moves the clock to the next tick and calls the loop, and PauseAnswering moves it on
// within a tick, so nothing really waits. Windows, programs and clock changes are given as moments
// on that clock and compared with nowMs at each question. A test starts with ResetWorld, since the
// run mode and the next tick are kept outside g_world.
FakeWorld g_world;
FakeUpdateEvent g_updateEvent;

namespace {
// Kept outside FakeWorld, so assigning a new world does not touch it; both ResetWorld and
// StartProgramAgain have to set it again.
int64_t g_nextTickMs = 0;

// Gives for example "AUTOCLOSE/LASTSTART". DataText splits at the first slash, so a section name
// must not contain one.
std::string KeyOf(const char* section, const char* key) {
    return std::string(section) + "/" + key;
}
}  // namespace

bool FakeWorld::Has(const std::string& event) const { return IndexOf(event) < events.size(); }

size_t FakeWorld::IndexOf(const std::string& event) const {
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i] == event) return i;
    return events.size();
}

// Counts by the start of the text, unlike Has, which wants the whole event: "write " counts each
// key written, whatever its name. An event shorter than the prefix does not match.
int FakeWorld::Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& e : events) n += e.compare(0, prefix.size(), prefix) == 0;
    return n;
}

std::vector<std::string> FakeWorld::Logs() const {
    std::vector<std::string> logs;
    for (const std::string& e : events)
        if (e.compare(0, 4, "log ") == 0) logs.push_back(e.substr(4));
    return logs;
}

// The clock starts at 0, so the first tick is due at 1000.
void ResetWorld(int runMode) {
    g_world = FakeWorld();
    g_updateEvent = FakeUpdateEvent();
    g_nextTickMs = 1000;
    g_runMode = static_cast<RunMode>(runMode);
    ResetSupervision();
}

// Copies over only what outlives a run of the program. Whatever is not named here returns to its
// default, including the hooks, the queued results, the registry handle and the hang times, so a
// test that needs them sets them again. g_updateEvent is left as it is.
void StartProgramAgain(int runMode) {
    FakeWorld fresh;
    fresh.nowMs = g_world.nowMs;
    fresh.start = g_world.start;
    fresh.clockOffsetMs = g_world.clockOffsetMs;
    fresh.clockSteps = g_world.clockSteps;
    fresh.zoneSteps = g_world.zoneSteps;
    fresh.utcOffsetMs = g_world.utcOffsetMs;
    fresh.data = g_world.data;
    fresh.serverAppearsAt = g_world.serverAppearsAt;
    fresh.serverGoesAt = g_world.serverGoesAt;
    fresh.currentDirectory = g_world.currentDirectory;
    g_world = fresh;
    g_nextTickMs = g_world.nowMs + 1000;
    g_runMode = static_cast<RunMode>(runMode);
    ResetSupervision();
}

int RunTicks(int count) {
    int ran = 0;
    // Checked before each tick, so the tick that ends the loop is still counted, and a later call
    // returns 0 at once.
    for (; ran < count && g_world.exitCode < 0 && !g_world.timerStopped; ++ran) {
        // The clock only moves forward here: after a long tick, or when a test has moved nowMs
        // itself, it may already be past the due time.
        if (g_world.nowMs < g_nextTickMs) g_world.nowMs = g_nextTickMs;
        ++g_world.tick;
        OnSupervisionTick();
        // A tick due at 5000 that pauses for 3500 ms ends at 8500. The next would have been due at
        // 6000, so it is moved to 8500 and runs at once, and the one after it comes at 9500; the
        // missed ticks are not made up.
        g_nextTickMs += 1000;
        // The platform keeps one pending timer message: a long tick is followed at once.
        if (g_nextTickMs < g_world.nowMs) g_nextTickMs = g_world.nowMs;
    }
    return ran;
}

int64_t NextTickMs() { return g_nextTickMs; }

namespace {
// Rounds down where the language's division rounds towards zero, so that moments before start fall
// in the right second and day: -1 by 86400 gives -1, not 0. The divisor must be positive.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

// Counts years from March, which puts the leap day at the year's end, in eras of 400 years or
// 146097 days. 1970-01-01 becomes year 1969, era 4, year 369 of it, day 306; that adds up to
// 719468, which the last term takes off to give 0.
int64_t DaysFromCivil(int year, int month, int day) {
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = FloorDiv(y, 400);
    const int64_t yearOfEra = y - era * 400;
    // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
    // for May. The day is simply added, so no month length is checked.
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

LocalTime LocalTimeAt(int64_t localMs) {
    const LocalTime& s = g_world.start;
    // Rounded down to whole seconds: with a start of 09:00:00, -1 ms is 08:59:59. The milliseconds
    // are dropped.
    const int64_t seconds = s.hour * 3600 + s.minute * 60 + s.second + FloorDiv(localMs, 1000);
    const int64_t days = FloorDiv(seconds, 86400);
    const int64_t secondOfDay = seconds - days * 86400;
    // Puts back the 719468 that DaysFromCivil took off, so that the count starts at an era's
    // beginning again.
    const int64_t date = DaysFromCivil(s.year, s.month, s.day) + days + 719468;
    const int64_t era = FloorDiv(date, 146097);
    const int64_t dayOfEra = date - era * 146097;
    // The corrections take out the leap days before dividing by 365. Day 1460 is the leap day that
    // ends the fourth year: less 1 it gives year 3, where a plain division would say 4.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    LocalTime t;
    t.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    t.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February were counted with the year that began the March before, so they get one
    // year back.
    t.year = static_cast<int>(yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0));
    // The weekday is counted from the one given in start, not from the date. The second remainder
    // mends a negative one: two days before a Monday (1) is -1, which becomes 6.
    t.dayOfWeek = static_cast<int>(((s.dayOfWeek + days) % 7 + 7) % 7);
    t.hour = static_cast<int>(secondOfDay / 3600);
    t.minute = static_cast<int>(secondOfDay / 60 % 60);
    t.second = static_cast<int>(secondOfDay % 60);
    return t;
}

// Reads neither the weekday nor anything finer than a second. The parts may be negative: from the
// 14th at 09:00 to the 15th at 08:00 is a day less an hour, 82800000.
int64_t MsOfLocalTime(const LocalTime& t) {
    const LocalTime& s = g_world.start;
    const int64_t days = DaysFromCivil(t.year, t.month, t.day) - DaysFromCivil(s.year, s.month, s.day);
    const int64_t seconds = (t.hour - s.hour) * 3600 + (t.minute - s.minute) * 60 + (t.second - s.second);
    return days * 86400000 + seconds * 1000;
}

int64_t SimulatedAbsoluteMs() {
    // Each step that is due is added to the offset and erased, so it counts once however often the
    // clock is read. The map is sorted by moment, so the earliest stands first and the loop can
    // stop at the first that is not due.
    while (!g_world.clockSteps.empty() && g_world.clockSteps.begin()->first <= g_world.nowMs) {
        g_world.clockOffsetMs += g_world.clockSteps.begin()->second;
        g_world.clockSteps.erase(g_world.clockSteps.begin());
    }
    return g_world.nowMs + g_world.clockOffsetMs;
}

// Uses up no steps, since it is asked about any moment and not only about now. With a step of
// -3600000 at 7200000, the moment 7199999 stays as it is and 7200000 gives 3600000, so an hour of
// local time comes twice.
int64_t LocalMsAtAbsolute(int64_t absoluteMs) {
    int64_t shift = 0;
    for (const auto& step : g_world.zoneSteps) {
        if (step.first > absoluteMs) break;
        shift += step.second;
    }
    return absoluteMs + shift;
}

int64_t SimulatedLocalMs() { return LocalMsAtAbsolute(SimulatedAbsoluteMs()); }

LocalTime SimulatedLocalTime() { return LocalTimeAt(SimulatedLocalMs()); }

// ---- environment ----
LocalTime ReadLocalTime() { return SimulatedLocalTime(); }

namespace {
LocalTime UniversalAt(int64_t absoluteMs) {
    // The zone's steps play no part here: universal time runs through a change of the clocks. With
    // the default hour of offset, 09:00 at start is 08:00.
    LocalTime t = LocalTimeAt(absoluteMs - g_world.utcOffsetMs);
    t.dayOfWeek = 0;
    return t;
}

// The platform takes only a time of day in these fields (its SYSTEMTIME is
// unsigned and refuses an hour past 23): the program must never ask with other.
void RequireTimeOfDay(const LocalTime& t) {
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59) {
        std::fprintf(stderr, "time-zone conversion asked for %d:%d:%d, no time of day\n", t.hour, t.minute, t.second);
        // Ends the whole test run, so that such a call cannot pass unnoticed behind the true that
        // the conversions return.
        std::abort();
    }
}
}  // namespace

LocalTime ReadUniversalTime() { return UniversalAt(SimulatedAbsoluteMs()); }

bool UniversalToLocal(const LocalTime& universal, LocalTime* local) {
    RequireTimeOfDay(universal);
    *local = LocalTimeAt(LocalMsAtAbsolute(MsOfLocalTime(universal) + g_world.utcOffsetMs));
    local->dayOfWeek = 0;
    return true;
}

// Each of the zone's offsets is tried and the last that gives this local
// time wins; a skipped time comes back at the offset at start.
bool LocalToUniversal(const LocalTime& local, LocalTime* universal) {
    RequireTimeOfDay(local);
    const int64_t localMs = MsOfLocalTime(local);
    // Stands for the offset at start, and remains if no later offset gives this local time.
    int64_t found = localMs;
    int64_t shift = 0;
    for (const auto& step : g_world.zoneSteps) {
        shift += step.second;
        // Turns the candidate back into local time to see whether it fits. With a step of -3600000
        // at 7200000, local 5400000 comes twice, and the later moment, 9000000, is taken. With
        // +3600000 there, local 9000000 is skipped: the candidate 5400000 reads as 5400000, so
        // found stays as it was.
        if (LocalMsAtAbsolute(localMs - shift) == localMs) found = localMs - shift;
    }
    *universal = UniversalAt(found);
    return true;
}

// Cut to 32 bits, so it wraps after about 49.7 days as the platform's count does.
uint32_t ReadTickCountMs() { return static_cast<uint32_t>(g_world.nowMs); }

void PauseAnswering(uint32_t milliseconds) {
    g_world.nowMs += milliseconds;
    g_world.pausedMs += milliseconds;
    // Called once the clock has moved, so the hook sees the time at the pause's end.
    if (g_world.duringPause) g_world.duringPause();
}

bool ReadCurrentDirectory(char* buffer, size_t capacity) {
    // A length equal to the capacity is refused too, as the terminator needs a place: "C:\FAX"
    // takes 7 bytes.
    if (g_world.currentDirectory.size() >= capacity) {
        buffer[0] = '\0';
        return false;
    }
    std::snprintf(buffer, capacity, "%s", g_world.currentDirectory.c_str());
    return true;
}

// ---- shell ----
void StopSupervisionTimer() {
    g_world.timerStopped = true;
    g_world.events.push_back("stoptimer");
}
void EndMessageLoop(int exitCode) {
    // The first exit code stays; a later call only adds its event.
    if (g_world.exitCode < 0) g_world.exitCode = exitCode;
    g_world.events.push_back("quit " + std::to_string(exitCode));
}
void HideStatusDialog() { g_world.events.push_back("hidedialog"); }
void DestroyStatusDialog() { g_world.events.push_back("destroydialog"); }
void CloseDownMainWindow() {
    g_world.events.push_back("closedown");
    // Destroying the main window stops the timer and ends the loop with 0.
    g_world.timerStopped = true;
    EndMessageLoop(kExitWithoutStart);
}
bool WindowsEndingSession() { return g_world.nowMs >= g_world.windowsEndsSessionAt; }
void ShowStatusLine(const char* text) { g_world.texts[DialogLine::Status] = text; }
void ShowCloseDownLine(const char* text) { g_world.texts[DialogLine::CloseDown] = text; }
void ShowClockLine(const char* text) { g_world.texts[DialogLine::Clock] = text; }
bool ServerStartRoleTaken() { return g_world.serverStartRoleTaken; }

bool ReadThisUserSid(char* out, size_t capacity) {
    // An empty userSid plays a user that cannot be read. The buffer is left untouched on failure,
    // unlike in ReadOwnDefaultOwnerSid, which empties it first.
    if (g_world.userSid.empty() || g_world.userSid.size() >= capacity) return false;
    std::strcpy(out, g_world.userSid.c_str());
    return true;
}

uint32_t ReadThisSessionId() { return g_world.sessionId; }
bool CrashWatchRoleTaken() { return g_world.crashWatchRoleTaken; }

bool LookForUpdateRequest(char* ownerSid, size_t capacity) {
    ++g_updateEvent.looks;
    ownerSid[0] = '\0';
    if (!g_updateEvent.exists || !g_updateEvent.set) return false;
    // An owner too long for the buffer leaves ownerSid empty while the answer is still true: the
    // request is there, but whose it is cannot be told.
    if (g_updateEvent.owner.size() < capacity) std::strcpy(ownerSid, g_updateEvent.owner.c_str());
    return true;
}

bool ReadOwnDefaultOwnerSid(char* out, size_t capacity) {
    out[0] = '\0';
    if (g_updateEvent.ownDefaultOwner.empty() || g_updateEvent.ownDefaultOwner.size() >= capacity) return false;
    std::strcpy(out, g_updateEvent.ownDefaultOwner.c_str());
    return true;
}
bool StartBackupMonitor() {
    g_world.events.push_back("startbackupmonitor");
    return g_world.onStartBackupMonitor ? g_world.onStartBackupMonitor() : true;
}

// ---- fax server ----
bool ProbeFaxServer() {
    ++g_world.probes;
    // Runs before the answer is worked out, so the hook can make the window appear or go for this
    // very probe.
    if (g_world.beforeProbe) g_world.beforeProbe(g_world.probes);
    // Lists a tick once however many probes it makes; probes counts them all.
    if (g_world.probeTicks.empty() || g_world.probeTicks.back() != g_world.tick)
        g_world.probeTicks.push_back(g_world.tick);
    return g_world.nowMs >= g_world.serverAppearsAt && g_world.nowMs < g_world.serverGoesAt;
}

ServerWindowState FaxServerWindowState() {
    if (g_world.responseLookTicks.empty() || g_world.responseLookTicks.back() != g_world.tick)
        g_world.responseLookTicks.push_back(g_world.tick);
    // Tested before the hang times, so a server whose window is gone is Absent even within them.
    if (g_world.nowMs < g_world.serverAppearsAt || g_world.nowMs >= g_world.serverGoesAt)
        return ServerWindowState::Absent;
    const bool hung = g_world.nowMs >= g_world.serverHangsFrom && g_world.nowMs < g_world.serverHangsUntil;
    return hung ? ServerWindowState::NotResponding : ServerWindowState::Responding;
}

bool LaunchFaxServer(const char* file) {
    // Recorded before the outcome is known. After that onLaunch decides alone if set, then the
    // failures still to come are used up, and only then does a launch take effect.
    g_world.events.push_back(std::string("launch ") + file);
    if (g_world.onLaunch) return g_world.onLaunch();
    if (g_world.launchFailures > 0) {
        --g_world.launchFailures;
        return false;
    }
    if (g_world.launchStartsServerAfterMs >= 0) {
        g_world.serverAppearsAt = g_world.nowMs + g_world.launchStartsServerAfterMs;
        // An earlier crash leaves this in the past, which would hide the new window.
        g_world.serverGoesAt = INT64_MAX;
    }
    g_world.programStartsAt = g_world.nowMs;
    g_world.programEndsAt =
        g_world.launchedProgramRunsMs < 0 ? INT64_MAX : g_world.nowMs + g_world.launchedProgramRunsMs;
    return true;
}

bool FaxServerProgramRuns() {
    if (g_world.beforeProgramLookup) g_world.beforeProgramLookup();
    if (g_world.programLookupTicks.empty() || g_world.programLookupTicks.back() != g_world.tick)
        g_world.programLookupTicks.push_back(g_world.tick);
    const bool window = g_world.nowMs >= g_world.serverAppearsAt && g_world.nowMs < g_world.serverGoesAt;
    return window || (g_world.nowMs >= g_world.programStartsAt && g_world.nowMs < g_world.programEndsAt);
}

ServerProgramPlace FindFaxServerProgram() {
    // Asked through FaxServerProgramRuns, so its hook runs and the tick is listed here as well.
    if (!FaxServerProgramRuns()) return ServerProgramPlace::None;
    return g_world.serverProgramInAnotherSession ? ServerProgramPlace::OtherSessionOnly
                                                 : ServerProgramPlace::ThisSession;
}

// ---- handle lookup ----
bool IsAdministrator() {
    // Unlike probeTicks, this takes an entry for each call, even for several in one tick.
    g_world.handleLookupTicks.push_back(g_world.tick);
    return g_world.administrator;
}

bool ReadRegistryServerHandle(int32_t* handle) {
    ++g_world.registryReads;
    if (!g_world.registryHasHandle) return false;
    *handle = g_world.registryHandle;
    return true;
}

// ---- data file ----
void InitDataFilePath() {}

namespace {
// The map as the server's INI text.
std::string DataText() {
    std::string text, section;
    for (const auto& entry : g_world.data) {
        const size_t slash = entry.first.find('/');
        // The map is sorted, so a section's keys stand together and a header is written only where
        // the section changes.
        if (entry.first.compare(0, slash, section) != 0 || section.empty()) {
            section = entry.first.substr(0, slash);
            text += "[" + section + "]\r\n";
        }
        text += entry.first.substr(slash + 1) + "=" + entry.second + "\r\n";
    }
    return text;
}
}  // namespace

DataFileState ReadDataFile(DataFileRead* read) {
    g_world.dataFileReadTicks.push_back(g_world.tick);
    // The tick was added just above, so the list's size is the number of this read, from 1.
    if (g_world.beforeDataFileRead) g_world.beforeDataFileRead(static_cast<int>(g_world.dataFileReadTicks.size()));
    DataFileState state = g_world.dataFileState;
    if (!g_world.dataFileReadStates.empty()) {
        state = g_world.dataFileReadStates.front();
        g_world.dataFileReadStates.pop_front();
    }
    // Done first, so that a read which is not Readable comes back without keys, whatever the
    // caller's struct held before.
    FindNoDataKeys(read);
    if (state == DataFileState::Readable) {
        // Through the program's own lookup.
        std::string text = DataText();
        const bool hadText = !text.empty();
        if (g_world.readText) g_world.readText(&text);
        *read = data_bytes::LookUp(text.data(), text.size(), text.size(), text.size());
        // Only a text that readText cut down to nothing is Empty; a map with no keys at all stays
        // Readable.
        if (hadText && text.empty()) state = DataFileState::Empty;
    }
    // Set last, because the lookup's result replaces the whole struct.
    read->state = state;
    return state;
}

DataWriteResult WriteDataKeys(DataFileRead* basis, const DataKeyEdit* edits, size_t count) {
    ++g_world.dataWrites;
    // Runs before the text is taken below, so a change the hook makes to the data counts as one
    // made between the caller's read and this write.
    if (g_world.beforeDataWrite) g_world.beforeDataWrite(g_world.dataWrites);
    DataWriteResult result = g_world.dataWriteResult;
    if (!g_world.dataWriteResults.empty()) {
        result = g_world.dataWriteResults.front();
        g_world.dataWriteResults.pop_front();
    }
    if (basis->state != DataFileState::Readable && basis->state != DataFileState::Missing)
        result = DataWriteResult::Busy;
    // Only on the bytes the decision read.
    const std::string before = DataText();
    // Only a write that would go through on a Readable basis is compared; a scripted refusal keeps
    // its own result, and a Missing basis has no bytes to compare.
    if (result == DataWriteResult::Written && basis->state == DataFileState::Readable &&
        (basis->size != before.size() || basis->digest != DigestBytes(kDigestOfNothing, before.data(), before.size())))
        result = DataWriteResult::Changed;
    if (result != DataWriteResult::Written) {
        // One event for the whole write, whatever its number of keys; the data and the basis stay
        // as they were.
        g_world.events.push_back("refused write");
        if (g_world.afterDataWrite) g_world.afterDataWrite(result, edits, count);
        return result;
    }
    for (size_t i = 0; i < count; ++i) {
        const std::string key = KeyOf(edits[i].section, edits[i].key);
        if (edits[i].value != nullptr) {
            g_world.data[key] = edits[i].value;
            g_world.events.push_back("write " + key + "=" + edits[i].value);
            continue;
        }
        g_world.events.push_back("remove " + key);
        // The event is already recorded and the write still comes back Written, so only a later
        // read shows that the key stayed.
        if (g_world.beforeDataKeyRemoval && !g_world.beforeDataKeyRemoval(key)) continue;
        g_world.data.erase(key);
    }
    const std::string after = DataText();
    // Brings the basis up to the bytes just written, so the caller can write again without a read
    // between. Only state, size and digest are renewed, not the keys it had found.
    basis->state = DataFileState::Readable;
    basis->size = after.size();
    basis->digest = DigestBytes(kDigestOfNothing, after.data(), after.size());
    if (g_world.afterDataWrite) g_world.afterDataWrite(result, edits, count);
    return result;
}

void FlushDataFile() { g_world.events.push_back("flush"); }

// ---- restart log ----
void AppendRestartLogLine(const char* message) { g_world.events.push_back(std::string("log ") + message); }
void OpenEventSource() {}
void CloseEventSource() {}
void ReportLogEvent(EventType type, uint16_t eventId, const char* text) {
    // Kept apart from events, so the order between these reports and the other calls is not
    // recorded.
    g_world.reportedEvents.push_back({type, eventId, text});
}
