// One instance per role: a named mutex (the session's, or for the server-start
// role every session's, besides the session's name 1.1.0 gave it), and a
// registered message by which a second copy asks the first to show itself.
#include <windows.h>
#include <sddl.h>

#include "app/app_win.h"
#include "app/instance.h"
#include "base/format.h"
#include "supervision/other_copies.h"

namespace {
// Every user's copy may wait on a machine-wide role's mutex, and so find the
// role taken; none may create it anew, which asks for full access: that says
// ERROR_ACCESS_DENIED, a second copy too. Waiting is no write, so a mutex made
// by an elevated copy opens for this from any integrity level.
const char kEveryoneMayWait[] = "D:(A;;0x00100001;;;WD)";  // SYNCHRONIZE | MUTANT_QUERY_STATE, Everyone
UINT g_showStatusMessage = 0;

// everyoneMayWait: for a name seen in every session. The session's name
// 1.1.0 gave a role is made with default security, as that release made it.
HANDLE CreateRoleMutex(const char* name, bool everyoneMayWait, MutexAnswer* answer) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Without it the mutex is made all the same, with the maker's default
    // security: other users' copies are then denied even a wait, which still
    // counts as taken.
    if (everyoneMayWait &&
        !ConvertStringSecurityDescriptorToSecurityDescriptorA(kEveryoneMayWait, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    HANDLE mutex = CreateMutexA(descriptor != nullptr ? &attributes : nullptr, FALSE, name);
    *answer = {mutex != nullptr, GetLastError()};
    if (descriptor != nullptr) LocalFree(descriptor);
    return mutex;
}

MutexAnswer OpenRoleMutex(const char* name) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    const MutexAnswer answer = {mutex != nullptr, GetLastError()};
    if (mutex != nullptr) CloseHandle(mutex);
    return answer;
}

void CloseIfMade(HANDLE mutex) {
    if (mutex != nullptr) CloseHandle(mutex);
}
}  // namespace

static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED && kErrorAlreadyExists == ERROR_ALREADY_EXISTS,
              "error codes");

bool ClaimRole(Role role) {
    MutexAnswer own = {};
    MutexAnswer legacy = {};
    HANDLE mutex = CreateRoleMutex(RoleMutexName(role), IsRoleMachineWide(role), &own);
    HANDLE legacyMutex =
        ClaimsLegacyName(role, own) ? CreateRoleMutex(LegacyRoleMutexName(role), false, &legacy) : nullptr;
    // Both kept open until the process ends, which releases the claim.
    if (DecideRoleClaimFromNames(role, own, legacy) == RoleClaim::Run) return true;
    CloseIfMade(legacyMutex);
    CloseIfMade(mutex);
    return false;
}

namespace {
bool RoleTaken(Role role) {
    const char* legacyName = LegacyRoleMutexName(role);
    const MutexAnswer legacy = legacyName != nullptr ? OpenRoleMutex(legacyName) : MutexAnswer{};
    return IsRoleTakenAfterOpens(role, OpenRoleMutex(RoleMutexName(role)), legacy);
}
}  // namespace

bool ServerStartRoleTaken() { return RoleTaken(Role::ServerStart); }

bool CrashWatchRoleTaken() { return RoleTaken(Role::CrashWatch); }

void AllowShowRequestsFromAnyLevel(HWND window) {
    const UINT message = ShowStatusMessageId();
    if (message == 0) return;
    // Looked up, not imported: older Windows have no message filter, and the
    // program must still load there.
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (user32 == nullptr) return;
    typedef BOOL(WINAPI * WindowFilter)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
    typedef BOOL(WINAPI * ProcessFilter)(UINT, DWORD);
    if (FARPROC windowFilter = GetProcAddress(user32, "ChangeWindowMessageFilterEx")) {
        reinterpret_cast<WindowFilter>(reinterpret_cast<void*>(windowFilter))(window, message,
                                                                              MSGFLT_ALLOW, nullptr);
    } else if (FARPROC processFilter = GetProcAddress(user32, "ChangeWindowMessageFilter")) {
        reinterpret_cast<ProcessFilter>(reinterpret_cast<void*>(processFilter))(message, MSGFLT_ADD);
    }
}

UINT ShowStatusMessageId() {
    // Registered on first use; the same name gives the same number in every process.
    if (g_showStatusMessage == 0)
        g_showStatusMessage = RegisterWindowMessageA("AUTOSTARTUP.ShowStatus");
    return g_showStatusMessage;
}

void AskRunningInstanceToShow(Role role) {
    const UINT message = ShowStatusMessageId();
    if (message == 0) return;
    // The first copy may then take the foreground from this one.
    AllowSetForegroundWindow(ASFW_ANY);
    // Every instance's main window is a top-level window and hears it; each
    // answers only for its own role, and no other program knows the message.
    PostMessageA(HWND_BROADCAST, message, static_cast<WPARAM>(role), 0);
}

void ShowStatusDialog() {
    if (g_statusDialog == nullptr) return;
    ShowWindow(g_statusDialog, SW_SHOWNORMAL);
    SetForegroundWindow(g_statusDialog);
}

bool StartBackupMonitor() {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    // A cut name would start some other file.
    if (length == 0 || length >= sizeof program) return false;
    char commandLine[MAX_PATH + 8];
    if (!FormatText(commandLine, sizeof commandLine, "\"%s\" /B", program)) return false;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The current directory is inherited: the new copy finds the same data file.
    if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
