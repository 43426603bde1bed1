// The restart log's messages and their events.
#include "files/log_messages.h"

#include "files/restart_log.h"

// Ids by kind: 1xxx start-up and close-down, 2xxx supervision, 3xxx what needs an operator.
const LogMessageEntry kLogMessages[] = {
    {LogMessage::PermanentMonitorRequest, 1001, EventType::Information, "Permanent monitor request identified..."},
    {LogMessage::BackupMonitorRequest, 1002, EventType::Information, "Backup monitor request identified..."},
    {LogMessage::AutoStartRequest, 1003, EventType::Information, "Auto server start request identified..."},
    {LogMessage::PermanentMonitorStarted, 1011, EventType::Information,
     "Autostart system for full server protection started..."},
    {LogMessage::BackupMonitorStarted, 1012, EventType::Information, "Backup close/restart system started..."},
    {LogMessage::AutoStartStarted, 1013, EventType::Information, "Autostarting the Velmora server..."},
    {LogMessage::AlreadyRunning, 1021, EventType::Warning,
     "Autostart is already running - this copy is closing down..."},
    {LogMessage::ClosedManually, 1022, EventType::Information, "Autostart system is being closed down manually..."},
    {LogMessage::ClosingWithWindows, 1023, EventType::Information, "Autostart is closing down with Windows..."},
    {LogMessage::ClosingDown, 1024, EventType::Information, "Autostart is now closing down..."},
    {LogMessage::ClosingOnRequest, 1025, EventType::Information, "Autostart is closing down on request..."},
    {LogMessage::ClosingForUpdate, 1026, EventType::Information, "Autostart is closing down for an update..."},
    {LogMessage::ServerStarted, 2001, EventType::Information, "Autostart HAS started fax server successfully..."},
    {LogMessage::ImproperCloseDown, 2011, EventType::Warning,
     "Autostart has identified improper fax server closedown..."},
    {LogMessage::RestartingAfterCrash, 2012, EventType::Information, "Autostart is restarting fax server system..."},
    {LogMessage::ServerRestarted, 2013, EventType::Information, "Autostart HAS restarted fax server successfully..."},
    {LogMessage::RestartingAfterDelay, 2021, EventType::Information,
     "Autostart is restarting fax server system after specified delay period..."},
    {LogMessage::ResumingOwedRestart, 2022, EventType::Information,
     "Autostart is resuming the restart after an automatic close-down..."},
    {LogMessage::ProgramWithoutWindow, 2031, EventType::Warning,
     "Autostart finds the fax server program running without its window - waiting..."},
    {LogMessage::ServerInAnotherSession, 2032, EventType::Information,
     "Autostart finds the fax server running in another session..."},
    {LogMessage::RestartingOnRequest, 2041, EventType::Information,
     "Autostart is restarting fax server system on request..."},
    {LogMessage::ServerNotResponding, 2051, EventType::Warning, "Autostart finds the fax server not responding..."},
    {LogMessage::ServerRespondingAgain, 2052, EventType::Information,
     "Autostart finds the fax server responding again..."},
    {LogMessage::NoCloseTime, 3001, EventType::Error, "No close time specified - ABORTING..."},
    {LogMessage::NoRestartPeriod, 3002, EventType::Error, "No restart period specified - ABORTING..."},
    {LogMessage::LaunchFailedRetrying, 3011, EventType::Error, "Autostart could not start the fax server - retrying..."},
    {LogMessage::RestartNowFailed, 3012, EventType::Error, "Autostart could not start the fax server..."},
    {LogMessage::ResumeFailedRetrying, 3013, EventType::Error, "Autostart could not resume the restart - retrying..."},
    {LogMessage::DataFileUnreadable, 3021, EventType::Error,
     "Autostart cannot read the fax server data file - waiting..."},
    {LogMessage::DataFileUnwritable, 3022, EventType::Warning,
     "Autostart cannot write the fax server data file - retrying..."},
    {LogMessage::TimerUnavailable, 3031, EventType::Error, "Autostart could not start its timer - closing down..."},
};
// The header declares the table without a bound, so code that includes it cannot take its size;
// this count, worked out where the rows are visible, serves instead.
const size_t kLogMessageCount = sizeof kLogMessages / sizeof kLogMessages[0];
// LogMessage::Count stands after the last message, so its value is the number of messages, now 28.
// A message added without its row, or a row without its message, stops the build here. Only the
// number is compared: the rows' order has to be kept by hand.
static_assert(sizeof kLogMessages / sizeof kLogMessages[0] == static_cast<size_t>(LogMessage::Count),
              "one entry for each message");

// The message's value is the row's index, with no search and no look at the row's own message
// field. ServerStarted, for one, has the value 11 and gets the twelfth row, id 2001. Count is no
// message and would index one past the end. The reference is to the static table, so it stays
// valid for the whole run.
const LogMessageEntry& EntryOf(LogMessage message) { return kLogMessages[static_cast<size_t>(message)]; }

void WriteRestartLog(LogMessage message) {
    const LogMessageEntry& entry = EntryOf(message);
    // The append returns no result, so a line lost to a held lock or a file that cannot be opened
    // does not keep the event below from being reported.
    AppendRestartLogLine(entry.text);
    ReportLogEvent(entry.type, entry.eventId, entry.text);
}

// The old flag is read before it is set: a spell with said false gives true once, then false on
// each call until EndSpell. A new SaidOnce must therefore start with said false.
bool FirstInSpell(SaidOnce* spell) {
    const bool first = !spell->said;
    spell->said = true;
    return first;
}

void SayOnce(SaidOnce* spell, LogMessage message) {
    // The spell counts as said before the write is tried, so a log line that is dropped is not
    // tried again within the same spell.
    if (FirstInSpell(spell)) WriteRestartLog(message);
}

// Writes nothing and does no harm when no spell is open, so it can be called each time things are
// found in order.
void EndSpell(SaidOnce* spell) { spell->said = false; }
