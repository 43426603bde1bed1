// The boundary to the fax server: is its window there, and start it.
#pragma once

#include <cstddef>

extern const char kServerBareName[];  // "faxserver.exe", left to the shell's search

// True while a top-level window of class "Velmora_Server_Class" exists.
bool ProbeFaxServer();

enum class LaunchResult { Started, Failed, Held, ProgramRuns };

// The one place the server is started (the raw shell launch behind it is
// this file's alone). Nothing is launched while the session ends (Held),
// however long the caller waited since it last looked, nor while the server's
// program runs without its window (ProgramRuns: still starting, still closing,
// or on another desktop). Callers look for the window first. Failed: the shell
// did not start the program (held by a backup, missing, not runnable); no
// window can come of it, so no caller waits for one.
LaunchResult StartFaxServer(const char* file);

// Room for the longest current directory the platform returns, plus the file name.
const size_t kCurrentDirectoryCapacity = 260;
const size_t kServerPathCapacity = kCurrentDirectoryCapacity + 16;

// Builds "<directory>\FAXSERVER.EXE"; false when it would not fit.
bool BuildServerPath(const char* directory, char* out, size_t capacity);

// Starts "<current directory>\FAXSERVER.EXE". A directory that cannot be
// read whole launches nothing rather than a cut path, and counts as Failed.
LaunchResult StartFaxServerFullPath();

// The status line while a failed launch waits to be tried again.
extern const char kLaunchPendingStatus[];
// Ticks from a failed launch to the next attempt (scheduled restart, auto start).
const int kLaunchRetryTicks = 5;
