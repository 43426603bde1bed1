// Windows ending the session (log-off, shut-down), or an installer closing the
// program as the session's end does: never start a server into it.
#pragma once

// Windows asks whether the session may end: from now on no server is started.
void OnSessionEnding();

// Why the run ends as the session's end ends it: Windows ends the session,
// or an installer closes the program to replace it (its update event, or the
// Restart Manager's close that Windows Installer asks for). Only the line differs.
enum class SessionEndCause { Windows, Update };

// The session ends after all: close down at once, the data file left alone.
// Said once: a second end (the installer's close, then Windows') adds nothing.
void OnSessionEnded(SessionEndCause cause = SessionEndCause::Windows);

// The end was cancelled: supervision goes on where it was.
void OnSessionEndCancelled();

// While the session ends no server is started: not by the auto start, the
// crash watch, the scheduled restart or Restart now. Their counters stay.
// Windows is asked too: a log-off begins before its query reaches the
// program, which answers it only in a pause or between ticks.
bool ServerStartsHeld();

// True once the session has ended: a wait that answered its end stops, and
// nothing more is done or said.
bool SessionHasEnded();

// Back to the state at process start (for the tests' fresh runs).
void ResetSession();
