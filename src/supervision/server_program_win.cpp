// Windows side of the server program look-up: the system's process list.
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>

#include "supervision/server_program.h"

namespace {
const LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
// The first ask, then a few larger buffers for a list that keeps growing.
const int kProcessListTries = 4;

typedef LONG(NTAPI* QuerySystemInformation)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);

// The buffer the system's process list is taken into, kept from one look to
// the next so that a tick allocates nothing once it fits. Owned by
// TakeProcessList.
void* g_processList = nullptr;
uint32_t g_processListBytes = 0;

static_assert(sizeof(WCHAR) == sizeof(uint16_t), "UTF-16 units");

ProcessSession SessionOfProcess(DWORD processId) {
    // Asked by opening the process: another user's may refuse.
    DWORD session = 0;
    if (!ProcessIdToSessionId(processId, &session)) return {false, 0};
    return {true, session};
}

bool ResizeProcessList(uint32_t bytes) {
    HANDLE heap = GetProcessHeap();
    if (g_processList != nullptr) HeapFree(heap, 0, g_processList);
    g_processList = HeapAlloc(heap, 0, bytes);
    g_processListBytes = g_processList != nullptr ? bytes : 0;
    return g_processList != nullptr;
}

// Looked up, not imported: ntdll stays off the import table. True with the
// list's length when the whole list was had.
bool TakeProcessList(uint32_t* filled) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    FARPROC address = ntdll != nullptr ? GetProcAddress(ntdll, "NtQuerySystemInformation") : nullptr;
    if (address == nullptr) return false;
    const QuerySystemInformation query =
        reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(address));
    if (g_processList == nullptr && !ResizeProcessList(kFirstProcessListBytes)) return false;
    for (int tries = 0; tries < kProcessListTries; ++tries) {
        ULONG needed = 0;
        const LONG status = query(SystemProcessInformation, g_processList, g_processListBytes, &needed);
        if (status >= 0) {
            *filled = needed != 0 && needed < g_processListBytes ? needed : g_processListBytes;
            return true;
        }
        if (status != kStatusInfoLengthMismatch) return false;
        const uint32_t next = NextProcessListBytes(g_processListBytes, needed);
        if (next == 0 || !ResizeProcessList(next)) return false;
    }
    return false;
}

// The record's image name in 8 bits; false when it does not lie in the list.
bool ImageNameOf(const SYSTEM_PROCESS_INFORMATION& record, uintptr_t list, uint32_t filled, char* name,
                 size_t capacity) {
    name[0] = '\0';
    const UNICODE_STRING& image = record.ImageName;
    if (image.Buffer == nullptr || image.Length == 0) return true;  // the idle process
    const uintptr_t text = reinterpret_cast<uintptr_t>(image.Buffer);
    if (text < list || text - list > filled || image.Length > filled - (text - list)) return false;
    NarrowImageName(reinterpret_cast<const uint16_t*>(image.Buffer), image.Length / sizeof(WCHAR), name,
                    capacity);
    return true;
}

// From the system's list, which carries every process's session: no process
// is opened. False when the list cannot be had or does not read right.
bool FindInSystemList(ProcessSession ours, ServerProgramPlace* place) {
    uint32_t filled = 0;
    if (!TakeProcessList(&filled)) return false;
    const uintptr_t list = reinterpret_cast<uintptr_t>(g_processList);
    // The fields read, of a record that may end early on older systems.
    const size_t readBytes = offsetof(SYSTEM_PROCESS_INFORMATION, SessionId) + sizeof(ULONG);
    ServerProgramPlace found = ServerProgramPlace::None;
    for (uint64_t offset = 0; found != ServerProgramPlace::ThisSession;) {
        if (offset > filled || filled - offset < readBytes) return false;
        const SYSTEM_PROCESS_INFORMATION& record =
            *reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(list + static_cast<uintptr_t>(offset));
        char name[MAX_PATH];
        if (!ImageNameOf(record, list, filled, name, sizeof name)) return false;
        const ListedProcess process = {IsFaxServerImage(name), {true, record.SessionId}};
        found = PlaceWithProcess(found, process, ours);
        if (record.NextEntryOffset == 0) break;
        offset += record.NextEntryOffset;
    }
    *place = found;
    return true;
}

// From a process snapshot, asking each server process its session.
ServerProgramPlace FindInSnapshot(ProcessSession ours) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ServerProgramPlace::None;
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
    // Our own process always answers.
    const ProcessSession ours = SessionOfProcess(GetCurrentProcessId());
    ServerProgramPlace place = ServerProgramPlace::None;
    if (FindInSystemList(ours, &place)) return place;
    return FindInSnapshot(ours);
}
