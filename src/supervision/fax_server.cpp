// The full-path launch, built from the current directory read just before it.
#include "supervision/fax_server.h"

#include "base/environment.h"
#include "base/format.h"
#include "supervision/server_program.h"
#include "supervision/session.h"

const char kServerBareName[] = "faxserver.exe";
const char kLaunchPendingStatus[] = "Could not start Velmora - retrying...";

// The raw shell launch, implemented by the edge; true when the shell started
// the program. Declared here alone: every start goes through StartFaxServer,
// which asks about the session's end first.
bool LaunchFaxServer(const char* file);

LaunchResult StartFaxServer(const char* file) {
    if (ServerStartsHeld()) return LaunchResult::Held;
    if (FaxServerProgramRuns()) return LaunchResult::ProgramRuns;
    return LaunchFaxServer(file) ? LaunchResult::Started : LaunchResult::Failed;
}

bool BuildServerPath(const char* directory, char* out, size_t capacity) {
    if (!FormatText(out, capacity, "%s\\FAXSERVER.EXE", directory)) {
        if (capacity > 0) out[0] = '\0';
        return false;
    }
    return true;
}

LaunchResult StartFaxServerFullPath() {
    if (ServerStartsHeld()) return LaunchResult::Held;
    char directory[kCurrentDirectoryCapacity];
    char path[kServerPathCapacity];
    if (!ReadCurrentDirectory(directory, sizeof directory)) return LaunchResult::Failed;
    if (!BuildServerPath(directory, path, sizeof path)) return LaunchResult::Failed;
    return StartFaxServer(path);
}
