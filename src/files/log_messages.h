// Every message the program writes to its restart log. Each is also reported to
// Windows' Application event log under an id and a type of its own, so that the
// tools that watch a server see it. The ids are published for monitoring rules:
// never change or reuse one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/event_log.h"

enum class LogMessage {
    PermanentMonitorRequest,
    BackupMonitorRequest,
    AutoStartRequest,
    PermanentMonitorStarted,
    BackupMonitorStarted,
    AutoStartStarted,
    AlreadyRunning,
    ClosedManually,
    ClosingWithWindows,
    ClosingDown,
    ClosingOnRequest,
    ClosingForUpdate,
    ServerStarted,
    ImproperCloseDown,
    RestartingAfterCrash,
    ServerRestarted,
    RestartingAfterDelay,
    ResumingOwedRestart,
    ProgramWithoutWindow,
    ServerInAnotherSession,
    RestartingOnRequest,
    ServerNotResponding,
    ServerRespondingAgain,
    NoCloseTime,
    NoRestartPeriod,
    LaunchFailedRetrying,
    RestartNowFailed,
    ResumeFailedRetrying,
    DataFileUnreadable,
    DataFileUnwritable,
    TimerUnavailable,
    Count
};

struct LogMessageEntry {
    LogMessage message;
    uint16_t eventId;  // also the message table's id in the program's resources
    EventType type;
    const char* text;
};

// The one table, in the order of LogMessage.
extern const LogMessageEntry kLogMessages[];
extern const size_t kLogMessageCount;

const LogMessageEntry& EntryOf(LogMessage message);

// Appends the message's line to the restart log and reports it to the event log.
void WriteRestartLog(LogMessage message);

// A line said once per spell (an outage, a wait, a busy file): said at its
// first occasion, and again only once the spell has ended.
struct SaidOnce {
    bool said;
};
// True at the spell's first occasion only.
bool FirstInSpell(SaidOnce* spell);
// Writes the message at the spell's first occasion only.
void SayOnce(SaidOnce* spell, LogMessage message);
void EndSpell(SaidOnce* spell);
