// The boundary to the fax server: is its window there, may it be started now,
// and starting it.
#pragma once

#include <cstddef>
#include <cstdint>

extern const char kServerBareName[];  // "faxserver.exe", left to the shell's search

// True while a top-level window of class "Velmora_Server_Class" exists.
bool ProbeFaxServer();

// Whether the server's window is there and its program takes its messages
// (NotResponding: it has taken none for a while, by Windows' own judgement of
// a few seconds). Asked without sending it anything, so the caller never
// waits on a hung server.
enum class ServerWindowState { Absent, Responding, NotResponding };
ServerWindowState FaxServerWindowState();

// Whether a launch may be made now. Nothing is launched while the session
// ends (Held), however long the caller waited since it last looked, nor while
// the server's program runs without its window (ProgramRuns: still starting,
// still closing, or on another desktop), or one of our launches is still
// coming up (OwnLaunchComingUp). Each asks once: Windows about the
// session, and the system for its process list. Callers look for the window
// first.
enum class LaunchGate { Open, Held, ProgramRuns };
LaunchGate CheckLaunchGate();

// The gate found closed by the server's program running without its window:
// said once in the log for the spell, by whichever role meets it, until the
// window comes or the program has ended (EndProgramWithoutWindow).
void SayProgramWithoutWindow();
void EndProgramWithoutWindow();

enum class LaunchResult { Started, Failed, Held, ProgramRuns };

// A launch of ours that started the program less than this long ago: its
// program may not show in the process list yet, and counts as running.
const uint32_t kLaunchShowsMs = 2000;
bool OwnLaunchComingUp();
// Back to the state at process start (for the tests' fresh runs).
void ForgetOwnLaunch();

// The launch itself, right after the gate was found open with no wait since:
// Started, or Failed when the shell did not start the program (held by a
// backup, missing, not runnable); no window can come of a failed launch, so
// no caller waits for one. The raw shell launch behind these is this file's.
LaunchResult LaunchThroughOpenGate(const char* file);
// "<current directory>\FAXSERVER.EXE". A directory that cannot be read whole
// launches nothing rather than a cut path, and counts as Failed.
LaunchResult LaunchFullPathThroughOpenGate();

// The gate, then the launch, for callers with nothing to do in between.
LaunchResult StartFaxServer(const char* file);
LaunchResult StartFaxServerFullPath();

// Room for the longest current directory the platform returns, plus the file name.
const size_t kCurrentDirectoryCapacity = 260;
const size_t kServerPathCapacity = kCurrentDirectoryCapacity + 16;

// Builds "<directory>\FAXSERVER.EXE"; false when it would not fit.
bool BuildServerPath(const char* directory, char* out, size_t capacity);

// The status line while a failed launch waits to be tried again.
extern const char kLaunchPendingStatus[];

// A launch that failed is tried again five ticks later (the scheduled
// restart, the auto start), until one starts the program.
const int kLaunchRetryTicks = 5;
struct LaunchRetry {
    int32_t ticksLeft;  // 0: not waiting, an attempt may be made
};
void ArmLaunchRetry(LaunchRetry* retry);
// Counts one tick; true when an attempt may be made on it.
bool LaunchAttemptDue(LaunchRetry* retry);
