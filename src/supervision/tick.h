// One tick of the supervision timer, for each run mode: the auto start, the
// crash watch, the scheduled restart, the clock.
#pragma once

#include <cstdint>

#include "supervision/owed_restart.h"
#include "supervision/server_program.h"

const int32_t kWarmUpTicks = 10;
const int32_t kCrashCheckInterval = 5;

void OnSupervisionTick();

// One step at a time: a tick, or Restart now. The waits inside a step answer
// what is sent to the program, so a tick or a press may be asked for inside
// one (only a sent message can ask then): it is not taken, and the button
// may be pressed again once the wait has ended.
bool SupervisionStepUnderWay();
void BeginSupervisionStep();
void EndSupervisionStep();

// Restart now started the server: the crash watch starts its warm-up again.
void OnServerStartedByHand();

// Every piece of supervision's state back to its value at process start (for
// the tests' fresh runs): the tick's, the scheduled restart's, the session's
// and the data file reads'.
void ResetSupervision();

// ---- the verdicts the tick acts on

// What an improper close-down is judged on, once the server's window has gone:
// the published handle (non-zero: it said it runs) and its close-down mark.
struct CrashInputs {
    int32_t handle;
    int32_t validCloseDown;
};

// foundAgain: the check before found the same inputs, with the program in the
// same place; program: where the server's program runs without its window.
enum class CrashVerdict {
    NothingToRestart,         // no handle, or a proper close-down: the warm-up starts again
    LookAgain,                // found once: the next tick checks again
    ProgramWithoutWindow,     // found again, but the program still runs here: said, nothing started
    ProgramInAnotherSession,  // found again, the program runs in another session only: told, watched on
    Restart,                  // found again with the program gone: the launch gate decides
};
CrashVerdict JudgeCrash(const CrashInputs& inputs, bool foundAgain, ServerProgramPlace program);

// A crash of a server last seen running in another session only is that
// session's crash watch's to restart, in that session: this one restarts it
// only once that one has had its time and the server is still down.
const uint32_t kItsSessionFirstMs = 120000;
bool LeaveCrashToItsSession(ServerProgramPlace lastSeen, uint32_t waitedMs);

// What the auto start found in the data file at one read, to be found again at
// the next before anything is decided on it.
struct AutoStartRead {
    bool valid;  // false: no read, or one the program's running made worthless
    int32_t validCloseDown;
    ScheduleKeys keys;
};

// The auto start decides on a whole read confirmed by the next, as the other
// roles do. restartOwed: the current read holds a record of a restart still owed.
enum class AutoStartVerdict { Wait, Launch, MakeOwedRestart };
AutoStartVerdict JudgeAutoStartRead(const AutoStartRead& before, const AutoStartRead& current, bool restartOwed);
