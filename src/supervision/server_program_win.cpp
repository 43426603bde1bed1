// Windows side of the server program look-up: the system's process list.
#include <windows.h>
#include <tlhelp32.h>

#include "supervision/server_program.h"

namespace {
ProcessSession SessionOfProcess(DWORD processId) {
    // Asked by opening the process: another user's may refuse.
    DWORD session = 0;
    if (!ProcessIdToSessionId(processId, &session)) return {false, 0};
    return {true, session};
}
}  // namespace

bool FaxServerProgramRuns() {
    // A process snapshot lists every session's processes, so a server running
    // on another desktop counts too.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !found;
         more = Process32Next(snapshot, &entry)) {
        found = IsFaxServerImage(entry.szExeFile);
    }
    CloseHandle(snapshot);
    return found;
}

ServerProgramPlace FindFaxServerProgram() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ServerProgramPlace::None;
    const ProcessSession ours = SessionOfProcess(GetCurrentProcessId());
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    ServerProgramPlace place = ServerProgramPlace::None;
    for (BOOL more = Process32First(snapshot, &entry); more && place != ServerProgramPlace::ThisSession;
         more = Process32Next(snapshot, &entry)) {
        ListedProcess process = {IsFaxServerImage(entry.szExeFile), {false, 0}};
        if (process.serverImage) process.session = SessionOfProcess(entry.th32ProcessID);
        place = PlaceWithProcess(place, process, ours);
    }
    CloseHandle(snapshot);
    return place;
}
