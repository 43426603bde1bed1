// In-memory stand-in for the Windows edge: records calls, serves scripted
// answers, and moves a simulated clock when the code pauses.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/environment.h"
#include "files/data_file.h"
#include "files/log_messages.h"
#include "supervision/server_program.h"

// The status dialog's lines, as the front end shows them.
enum class DialogLine { Status, CloseDown, Clock };

struct FakeWorld {
    // Simulated time: milliseconds since `start`, as the tick count counts them.
    int64_t nowMs = 0;
    // The local clock at nowMs 0. Its weekday counts on from dayOfWeek as given,
    // so a test may name any weekday for a date.
    LocalTime start = {2026, 12, 14, 9, 0, 0, 1};  // Monday 09:00:00
    // How far the local clock stands ahead of start + nowMs: a machine that
    // slept moves it on, daylight saving by an hour either way. clockSteps
    // change it at a given nowMs (key) by a given amount (value), so that the
    // clock jumps at its moment even inside a tick.
    int64_t clockOffsetMs = 0;
    std::map<int64_t, int64_t> clockSteps;
    // The zone's changes of the clocks (summer time begins or ends): at the
    // key, a moment of the absolute clock (start + nowMs + clockOffsetMs), the
    // local clock moves by the value and the absolute clock does not. The
    // absolute clock stands utcOffsetMs behind the local one at start.
    std::map<int64_t, int64_t> zoneSteps;
    int64_t utcOffsetMs = 60 * 60 * 1000;

    // The data file, "SECTION/KEY" -> value, read as the INI text it makes.
    std::map<std::string, std::string> data;
    // What a read of the file finds: the queued states first, then
    // dataFileState. Only a Readable file has keys.
    DataFileState dataFileState = DataFileState::Readable;
    std::deque<DataFileState> dataFileReadStates;
    // Called before each read with its number (from 1): the file may change
    // between two reads, as the server writes it.
    std::function<void(int)> beforeDataFileRead;
    // Called before each removal of a key with its "SECTION/KEY": false when
    // the removal does not take, the key staying as it was.
    std::function<bool(const std::string&)> beforeDataKeyRemoval;
    // What the next writes come to: the queued results first, then
    // dataWriteResult; a write on a read whose bytes the file no longer holds
    // is Changed whatever these say. Called before each write with its number
    // (from 1), as beforeDataFileRead.
    DataWriteResult dataWriteResult = DataWriteResult::Written;
    std::deque<DataWriteResult> dataWriteResults;
    std::function<void(int)> beforeDataWrite;
    // Called after each write with what it came to and its keys.
    std::function<void(DataWriteResult, const DataKeyEdit*, size_t)> afterDataWrite;
    int dataWrites = 0;  // writes asked for, whatever they came to
    // When set, what a read of a readable file gets of its text: a read beside
    // a writer may see only the first part. A read that gets nothing finds
    // the file Empty.
    std::function<void(std::string*)> readText;

    // The fax server window exists while appearsAt <= now < goesAt.
    int64_t serverAppearsAt = INT64_MAX;
    // Called before each probe with its number (from 1), as beforeDataFileRead.
    std::function<void(int)> beforeProbe;
    int64_t serverGoesAt = INT64_MAX;
    // While its window is there, the server answers nothing from hangsFrom
    // until hangsUntil (Windows' judgement of a hung window, not its cause).
    int64_t serverHangsFrom = INT64_MAX;
    int64_t serverHangsUntil = INT64_MAX;
    // The server's program runs while its window is there, and besides from
    // programStartsAt until programEndsAt (starting before its window, or
    // ending after it).
    int64_t programStartsAt = INT64_MAX;
    int64_t programEndsAt = INT64_MAX;
    // When >= 0, each launch makes the window appear this long after it.
    int64_t launchStartsServerAfterMs = -1;
    // How long the program that a launch started runs; -1 for good.
    int64_t launchedProgramRunsMs = -1;
    std::vector<int> programLookupTicks;  // the ticks on which the process list was taken
    // The next this many launches fail (the shell cannot open the program).
    int launchFailures = 0;
    // When set, each launch asks it instead: true when the shell started the
    // program (the caller then moves the window and the program itself).
    std::function<bool()> onLaunch;
    // Called before each look at the process list, as beforeProbe.
    std::function<void()> beforeProgramLookup;
    // Called after each pause has moved the clock: what is sent to the program
    // while it waits is answered there.
    std::function<void()> duringPause;
    // Windows says the session is ending from this time on.
    int64_t windowsEndsSessionAt = INT64_MAX;

    // Another backup monitor or auto start runs, in any session.
    bool serverStartRoleTaken = false;
    // Who this program runs as, and where the server's program runs when it
    // runs without a window this program can see.
    std::string userSid = "S-1-5-21-1-2-3-1001";
    uint32_t sessionId = 1;
    bool serverProgramInAnotherSession = false;
    // A crash watch runs beside an auto start or a backup monitor.
    bool crashWatchRoleTaken = false;
    // When set, StartBackupMonitor asks it instead of answering true.
    std::function<bool()> onStartBackupMonitor;

    bool administrator = true;
    bool registryHasHandle = false;
    int32_t registryHandle = 0;

    std::string currentDirectory = "C:\\FAX";

    // What the code did, in order: "launch X" (also a failed one), "log X", "write S/K=V",
    // "remove S/K" (each key of a write that was made), "refused write" (one that was
    // not), "flush", "startbackupmonitor",
    // "stoptimer", "hidedialog", "destroydialog", "closedown", "quit N".
    std::vector<std::string> events;
    std::map<DialogLine, std::string> texts;  // each line's last text
    struct ReportedEvent {
        EventType type;
        uint16_t id;
        std::string text;
    };
    std::vector<ReportedEvent> reportedEvents;  // to the event log, in order
    int probes = 0;
    std::vector<int> probeTicks;       // the ticks on which the server's window was looked for
    std::vector<int> responseLookTicks;  // the ticks on which it was asked whether it responds
    int tick = 0;                      // number of the tick being run, from 1
    std::vector<int> handleLookupTicks;  // ticks on which a crash check began
    std::vector<int> dataFileReadTicks;  // the tick of every read of the data file
    int registryReads = 0;
    int64_t pausedMs = 0;
    int exitCode = -1;  // code of the quit message, -1 while none was posted
    bool timerStopped = false;

    void ServerRunsFromNow() { serverAppearsAt = nowMs, serverGoesAt = INT64_MAX; }
    // The window and the program go now, as in a crash.
    void ServerGoneFromNow() { serverGoesAt = programEndsAt = nowMs; }
    // The window goes now; the program ends this much later.
    void ServerClosesFromNow(int64_t programLingersMs) {
        serverGoesAt = nowMs;
        programStartsAt = nowMs;
        programEndsAt = nowMs + programLingersMs;
    }
    void Set(const std::string& sectionKey, const std::string& value) { data[sectionKey] = value; }
    bool Has(const std::string& event) const;
    int Count(const std::string& prefix) const;
    std::vector<std::string> Logs() const;
    size_t IndexOf(const std::string& event) const;  // events.size() when absent
};

extern FakeWorld g_world;

// A fresh world, fresh tick counters, and the given run mode.
void ResetWorld(int runMode);

// A new run of the program on the same machine: the data file, the server and
// the clock stay; calls, counters and the loop's state start afresh.
void StartProgramAgain(int runMode);

// Runs timer ticks one second apart (a long tick delays the next one), stopping
// early once the loop has been ended or the timer stopped. Returns ticks run.
int RunTicks(int count);
// When the next timer tick comes, as RunTicks would run it.
int64_t NextTickMs();

// The local clock now, and as milliseconds since start on that clock (both
// take in the clock steps that are due).
LocalTime SimulatedLocalTime();
int64_t SimulatedLocalMs();
// The absolute clock now, as milliseconds on the scale of start (before the
// zone's steps), and the local clock at such a moment.
int64_t SimulatedAbsoluteMs();
int64_t LocalMsAtAbsolute(int64_t absoluteMs);
// Milliseconds since start of a time on the local clock's calendar (the
// inverse of LocalTimeAt).
int64_t MsOfLocalTime(const LocalTime& t);
// The local clock that many milliseconds after start, by the calendar
// (months, years, leap years).
LocalTime LocalTimeAt(int64_t localMs);
// Days from 1970-01-01 to a date of the proleptic Gregorian calendar; a day
// past its month's end counts on into the next.
int64_t DaysFromCivil(int year, int month, int day);
