// Starting the server: the gate asked once per launch, then the shell.
#include "supervision/fax_server.h"

#include "base/environment.h"
#include "base/format.h"
#include "files/log_messages.h"
#include "supervision/server_program.h"
#include "supervision/session.h"

const char kServerBareName[] = "faxserver.exe";
const char kLaunchPendingStatus[] = "Could not start Velmora - retrying...";

// The raw shell launch, implemented by the edge; true when the shell started
// the program. Declared here alone: every start goes through the gate first.
bool LaunchFaxServer(const char* file);

namespace {
// Owned by the launch below and OwnLaunchComingUp: when our last launch
// started the program.
struct LastLaunch {
    bool made;
    uint32_t atMs;
};
LastLaunch g_lastLaunch = {};
}  // namespace

bool OwnLaunchComingUp() { return g_lastLaunch.made && ReadTickCountMs() - g_lastLaunch.atMs < kLaunchShowsMs; }

LaunchGate CheckLaunchGate() {
    if (ServerStartsHeld()) return LaunchGate::Held;
    if (OwnLaunchComingUp() || FaxServerProgramRuns()) return LaunchGate::ProgramRuns;
    return LaunchGate::Open;
}

void ForgetOwnLaunch() { g_lastLaunch = {}; }

namespace {
// Owned by the two functions below: one spell for every role in the process.
SaidOnce g_programWithoutWindow = {};
}  // namespace

void SayProgramWithoutWindow() { SayOnce(&g_programWithoutWindow, LogMessage::ProgramWithoutWindow); }

void EndProgramWithoutWindow() { EndSpell(&g_programWithoutWindow); }

namespace {
LaunchResult Closed(LaunchGate gate) {
    return gate == LaunchGate::Held ? LaunchResult::Held : LaunchResult::ProgramRuns;
}
}  // namespace

LaunchResult LaunchThroughOpenGate(const char* file) {
    if (!LaunchFaxServer(file)) return LaunchResult::Failed;
    g_lastLaunch = {true, ReadTickCountMs()};
    return LaunchResult::Started;
}

bool BuildServerPath(const char* directory, char* out, size_t capacity) {
    if (!FormatText(out, capacity, "%s\\FAXSERVER.EXE", directory)) {
        if (capacity > 0) out[0] = '\0';
        return false;
    }
    return true;
}

LaunchResult LaunchFullPathThroughOpenGate() {
    char directory[kCurrentDirectoryCapacity];
    char path[kServerPathCapacity];
    if (!ReadCurrentDirectory(directory, sizeof directory)) return LaunchResult::Failed;
    if (!BuildServerPath(directory, path, sizeof path)) return LaunchResult::Failed;
    return LaunchThroughOpenGate(path);
}

LaunchResult StartFaxServer(const char* file) {
    const LaunchGate gate = CheckLaunchGate();
    return gate == LaunchGate::Open ? LaunchThroughOpenGate(file) : Closed(gate);
}

LaunchResult StartFaxServerFullPath() {
    const LaunchGate gate = CheckLaunchGate();
    return gate == LaunchGate::Open ? LaunchFullPathThroughOpenGate() : Closed(gate);
}

void ArmLaunchRetry(LaunchRetry* retry) { retry->ticksLeft = kLaunchRetryTicks; }

bool LaunchAttemptDue(LaunchRetry* retry) {
    if (retry->ticksLeft == 0) return true;
    return --retry->ticksLeft == 0;
}
