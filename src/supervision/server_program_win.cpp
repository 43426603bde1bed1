// Windows side of the server program look-up: the system's process list.
#include <windows.h>
#include <tlhelp32.h>

#include "supervision/server_program.h"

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
