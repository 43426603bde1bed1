// The Windows Installer package's custom actions, the Win32 edge over
// copies.h: EndCopies before the program is replaced or removed, StartCopies
// after the new one is in place, CheckServerDir before the launch conditions.
// Each returns success whatever happens: a copy not ended or not started is
// told in the installer's log, and never fails the install.
#include <windows.h>
#include <aclapi.h>
#include <msi.h>
#include <msiquery.h>
#include <sddl.h>
#include <tlhelp32.h>
#include <userenv.h>
#include <winternl.h>
#include <wtsapi32.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "installer/copies.h"
#include "supervision/update_signal.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units");

namespace {

// The most the copies and then the program file are waited for, in all.
const DWORD kMostWaitMs = 60 * 1000;
const DWORD kFileRetryMs = 1000;
const ULONG kProcessCommandLineInformation = 60;
const LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
const LONG kStatusBufferTooSmall = static_cast<LONG>(0xC0000023);
const DWORD kLongestPath = 32768;

typedef LONG(NTAPI* QueryInformationProcess)(HANDLE, ULONG, PVOID, ULONG, PULONG);
typedef BOOL(WINAPI* QueryFullImageName)(HANDLE, DWORD, LPWSTR, PDWORD);
typedef BOOL(WINAPI* AskWow64)(HANDLE, PBOOL);
typedef DWORD(WINAPI* ModuleFileName)(HANDLE, HMODULE, LPWSTR, DWORD);

const wchar_t* Wide(const WideText& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
WideText TextOf(const wchar_t* text, size_t count) {
    return WideText(reinterpret_cast<const char16_t*>(text), count);
}

void Log(MSIHANDLE install, const WideText& line) {
    // The text in a field of its own: as field 0 it would be a template, and
    // a bracketed name in a path would be expanded.
    MSIHANDLE record = MsiCreateRecord(1);
    if (record == 0) return;
    MsiRecordSetStringW(record, 0, L"[1]");
    MsiRecordSetStringW(record, 1, Wide(line));
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
    MsiCloseHandle(record);
}

// A property's value; empty when it is not set or cannot be read.
WideText Property(MSIHANDLE install, const wchar_t* name) {
    wchar_t none[1] = L"";
    DWORD length = 0;
    if (MsiGetPropertyW(install, name, none, &length) != ERROR_MORE_DATA) return WideText();
    std::vector<wchar_t> value(length + 1);
    DWORD capacity = length + 1;
    if (MsiGetPropertyW(install, name, value.data(), &capacity) != ERROR_SUCCESS) return WideText();
    return TextOf(value.data(), capacity);
}

// Looked up, not imported: the DLL still loads where the call is missing.
FARPROC SystemCall(const char* module, const char* name) {
    HMODULE loaded = GetModuleHandleA(module);
    return loaded != nullptr ? GetProcAddress(loaded, name) : nullptr;
}

// The SID of a token's user as text; empty when it cannot be read.
WideText UserSidOf(HANDLE token) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return WideText();
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return WideText();
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return WideText();
    WideText sid = TextOf(text, lstrlenW(text));
    LocalFree(text);
    return sid;
}

WideText UserSidOfProcess(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return WideText();
    WideText sid = UserSidOf(token);
    CloseHandle(token);
    return sid;
}

// Whether the process runs with an administrator's full token. Windows XP
// has no such question: no copy there is elevated.
bool IsElevatedProcess(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    const bool full = GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size) != FALSE &&
                      type == TokenElevationTypeFull;
    CloseHandle(token);
    return full;
}

WideText ImagePathOf(HANDLE process) {
    std::vector<wchar_t> path(kLongestPath);
    const QueryFullImageName query = reinterpret_cast<QueryFullImageName>(
        reinterpret_cast<void*>(SystemCall("kernel32.dll", "QueryFullProcessImageNameW")));
    if (query != nullptr) {
        DWORD length = kLongestPath;
        if (query(process, 0, path.data(), &length)) return TextOf(path.data(), length);
    }
    // Windows XP and Server 2003 have only the module's name, which needs the
    // full rights; loaded here so that the DLL imports nothing more.
    HMODULE psapi = LoadLibraryW(L"psapi.dll");
    if (psapi == nullptr) return WideText();
    WideText found;
    const ModuleFileName name =
        reinterpret_cast<ModuleFileName>(reinterpret_cast<void*>(GetProcAddress(psapi, "GetModuleFileNameExW")));
    if (name != nullptr) {
        const DWORD length = name(process, nullptr, path.data(), kLongestPath);
        if (length > 0 && length < kLongestPath) found = TextOf(path.data(), length);
    }
    FreeLibrary(psapi);
    return found;
}

// Whether the process runs with our bitness: its parameters are then laid out
// as ours. Without the call (before Windows XP SP2) there is one bitness only.
bool SameBitness(HANDLE process) {
    const AskWow64 ask =
        reinterpret_cast<AskWow64>(reinterpret_cast<void*>(SystemCall("kernel32.dll", "IsWow64Process")));
    if (ask == nullptr) return true;
    BOOL theirs = FALSE;
    BOOL ours = FALSE;
    return ask(process, &theirs) && ask(GetCurrentProcess(), &ours) && theirs == ours;
}

// A UNICODE_STRING of the process's parameters, at `offset` in them.
bool ReadParameterText(HANDLE process, const BYTE* parameters, size_t offset, std::vector<WCHAR>* units) {
    UNICODE_STRING text;
    if (parameters == nullptr || !ReadProcessMemory(process, parameters + offset, &text, sizeof text, nullptr))
        return false;
    units->assign(text.Length / sizeof(WCHAR), L'\0');
    return text.Length == 0 || ReadProcessMemory(process, text.Buffer, units->data(), text.Length, nullptr);
}

// CurrentDirectory.DosPath, which the header leaves among the reserved
// fields: after the 16 bytes of sizes and flags, the console's handle and
// flags and the three standard handles, each the size of a pointer.
const size_t kCurrentDirectoryOffset = offsetof(RTL_USER_PROCESS_PARAMETERS, Reserved2) + 5 * sizeof(PVOID);

// What the copy's own parameters tell: its command line's UTF-16 units, as
// the system reports them (asked directly where the system answers, Windows
// 8.1 on, else read from the parameters) and the folder it runs in, read from
// the parameters only. Those are laid out as ours only when its bitness
// matches. Each false or empty when it cannot be read.
struct Parameters {
    bool commandLineRead;
    std::vector<WCHAR> commandLine;
    WideText currentDir;
};

Parameters ReadParameters(HANDLE process) {
    Parameters read = {false, {}, WideText()};
    const QueryInformationProcess query = reinterpret_cast<QueryInformationProcess>(
        reinterpret_cast<void*>(SystemCall("ntdll.dll", "NtQueryInformationProcess")));
    if (query == nullptr) return read;
    std::vector<BYTE> buffer(sizeof(UNICODE_STRING) + 1024 * sizeof(WCHAR));
    ULONG needed = 0;
    LONG status = query(process, kProcessCommandLineInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                        &needed);
    if ((status == kStatusInfoLengthMismatch || status == kStatusBufferTooSmall) && needed > buffer.size()) {
        buffer.resize(needed);
        status = query(process, kProcessCommandLineInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                       &needed);
    }
    if (status >= 0) {
        const UNICODE_STRING& line = *reinterpret_cast<const UNICODE_STRING*>(buffer.data());
        read.commandLine.assign(line.Buffer, line.Buffer + line.Length / sizeof(WCHAR));
        read.commandLineRead = true;
    }
    PROCESS_BASIC_INFORMATION basic;
    if (!SameBitness(process)) return read;
    if (query(process, ProcessBasicInformation, &basic, sizeof basic, &needed) < 0 || basic.PebBaseAddress == nullptr)
        return read;
    const BYTE* peb = reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
    const BYTE* parameters = nullptr;
    if (!ReadProcessMemory(process, peb + offsetof(PEB, ProcessParameters), &parameters, sizeof parameters, nullptr))
        return read;
    if (!read.commandLineRead)
        read.commandLineRead = ReadParameterText(
            process, parameters, offsetof(RTL_USER_PROCESS_PARAMETERS, CommandLine), &read.commandLine);
    std::vector<WCHAR> folder;
    if (ReadParameterText(process, parameters, kCurrentDirectoryOffset, &folder))
        read.currentDir = TextOf(folder.data(), folder.size());
    return read;
}

// The process's command line as the program reads it itself, in the ANSI code
// page; false when it cannot be read.
bool AnsiCommandLine(const Parameters& read, std::vector<char>* commandLine) {
    if (!read.commandLineRead) return false;
    const std::vector<WCHAR>& units = read.commandLine;
    const int count = static_cast<int>(units.size());
    if (count == 0) {
        commandLine->assign(1, '\0');
        return true;
    }
    const int bytes = WideCharToMultiByte(CP_ACP, 0, units.data(), count, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    commandLine->assign(static_cast<size_t>(bytes) + 1, '\0');
    return WideCharToMultiByte(CP_ACP, 0, units.data(), count, commandLine->data(), bytes, nullptr, nullptr) == bytes;
}

// SeDebugPrivilege, where the token holds it, for opening other users'
// processes; put back as it was when the action ends. The thread's token when
// the action impersonates, since that is the one access is checked against.
class DebugPrivilege {
public:
    DebugPrivilege() {
        if (!OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, &token_) &&
            !OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) {
            token_ = nullptr;
            return;
        }
        TOKEN_PRIVILEGES wanted;
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueA(nullptr, SE_DEBUG_NAME, &wanted.Privileges[0].Luid)) return;
        DWORD size = sizeof previous_;
        // Success with ERROR_NOT_ALL_ASSIGNED when the token lacks it.
        changed_ = AdjustTokenPrivileges(token_, FALSE, &wanted, size, &previous_, &size) != FALSE &&
                   GetLastError() == ERROR_SUCCESS;
    }
    ~DebugPrivilege() {
        if (changed_) AdjustTokenPrivileges(token_, FALSE, &previous_, 0, nullptr, nullptr);
        if (token_ != nullptr) CloseHandle(token_);
    }
    DebugPrivilege(const DebugPrivilege&) = delete;
    DebugPrivilege& operator=(const DebugPrivilege&) = delete;

private:
    HANDLE token_ = nullptr;
    TOKEN_PRIVILEGES previous_ = {};
    bool changed_ = false;
};

struct RunningCopy {
    HANDLE process;  // waited on: SYNCHRONIZE
    EndedCopy found;
};

HANDLE OpenCopy(DWORD processId) {
    // The full rights read the command line from the process where the system
    // will not tell it; the limited ones are what Windows Vista on still gives
    // for another user's process.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (process == nullptr) process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    return process;
}

// Every running copy of the program, as far as each can be opened; the ones
// that cannot are logged and counted in *unopened: they are still asked to
// close, as each copy judges the event by itself.
std::vector<RunningCopy> FindCopies(MSIHANDLE install, size_t* unopened) {
    std::vector<RunningCopy> copies;
    *unopened = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return copies;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (!IsProgramImage(TextOf(entry.szExeFile, lstrlenW(entry.szExeFile)))) continue;
        HANDLE process = OpenCopy(entry.th32ProcessID);
        if (process == nullptr) {
            Log(install, UnopenedCopyLine(entry.th32ProcessID, GetLastError()));
            ++*unopened;
            continue;
        }
        RunningCopy copy = {process,
                            {entry.th32ProcessID,
                             {0, RunMode::PermanentMonitor, WideText(), WideText(), WideText(), false},
                             false}};
        Copy& described = copy.found.copy;
        const Parameters parameters = ReadParameters(process);
        std::vector<char> commandLine;
        described.mode = ModeOfCommandLine(AnsiCommandLine(parameters, &commandLine) ? commandLine.data() : nullptr);
        described.imagePath = ImagePathOf(process);
        described.currentDir = parameters.currentDir;
        described.userSid = UserSidOfProcess(process);
        described.elevated = IsElevatedProcess(process);
        DWORD session = 0;
        // Not known where it ran, it cannot be put back there: its user is
        // then taken as unknown too, which keeps it from being started again.
        if (ProcessIdToSessionId(entry.th32ProcessID, &session))
            described.session = session;
        else
            described.userSid.clear();
        copies.push_back(copy);
    }
    CloseHandle(snapshot);
    return copies;
}

// The update event made with that security; nullptr, with the error, when
// it cannot be. *existed when it was there already, with its own security.
HANDLE MakeUpdateEvent(const char* security, DWORD* error, bool* existed) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(security, SDDL_REVISION_1, &descriptor, nullptr)) {
        *error = GetLastError();
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    HANDLE event = CreateEventA(&attributes, TRUE, FALSE, kUpdateEventName);
    *error = GetLastError();
    *existed = event != nullptr && *error == ERROR_ALREADY_EXISTS;
    LocalFree(descriptor);
    return event;
}

// The owner of an object as a SID's text; empty when it cannot be read.
WideText OwnerSidOf(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return WideText();
    WideText sid;
    wchar_t* text = nullptr;
    if (owner != nullptr && ConvertSidToStringSidW(owner, &text)) {
        sid = TextOf(text, lstrlenW(text));
        LocalFree(text);
    }
    LocalFree(descriptor);
    return sid;
}

// The update event, made and set; nullptr when it cannot be. It lives only
// while a handle to it is open. Owned by the Administrators where this
// token may say so (an elevated administrator, LocalSystem), so that every
// user's copy trusts it; else by the token's default owner.
HANDLE SetUpdateEvent(MSIHANDLE install, DWORD* error) {
    bool existed = false;
    HANDLE event = MakeUpdateEvent(kUpdateEventSecurityOwnedByAdministrators, error, &existed);
    if (event == nullptr) {
        Log(install, EventOwnerRetryLine(*error));
        event = MakeUpdateEvent(kUpdateEventSecurity, error, &existed);
    }
    if (event == nullptr) return nullptr;
    if (existed) {
        const WideText owner = OwnerSidOf(event);
        if (!IsEveryonesEventOwner(owner)) Log(install, ForeignEventOwnerLine(owner));
    }
    if (!SetEvent(event)) {
        *error = GetLastError();
        CloseHandle(event);
        return nullptr;
    }
    return event;
}

DWORD RemainingMs(DWORD began) {
    const DWORD spent = GetTickCount() - began;
    return spent < kMostWaitMs ? kMostWaitMs - spent : 0;
}

void WaitForCopies(const std::vector<RunningCopy>& copies, DWORD began) {
    std::vector<HANDLE> handles;
    for (const RunningCopy& copy : copies) handles.push_back(copy.process);
    for (size_t first = 0; first < handles.size(); first += MAXIMUM_WAIT_OBJECTS) {
        const size_t left = handles.size() - first;
        const size_t count = left < MAXIMUM_WAIT_OBJECTS ? left : MAXIMUM_WAIT_OBJECTS;
        WaitForMultipleObjects(static_cast<DWORD>(count), &handles[first], TRUE, RemainingMs(began));
    }
}

// Until the program file can be opened for writing with no sharing, one try a
// second, within what is left of the minute.
ProgramFileState WaitForProgramFile(const WideText& path, DWORD began) {
    for (;;) {
        HANDLE file = CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        const ProgramFileState state = ProgramFileStateOf(file != INVALID_HANDLE_VALUE, error);
        if (state != ProgramFileState::Held) return state;
        const DWORD left = RemainingMs(began);
        if (left == 0) return state;
        Sleep(left < kFileRetryMs ? left : kFileRetryMs);
    }
}

uint32_t SecondsSince(DWORD began) { return (GetTickCount() - began + 500) / 1000; }

// Starts a copy, as the user of userToken or, without one, as this process
// itself; false with the error when it cannot. Tried first out of any job the installer runs its actions in, so
// that the copy outlives it; where the job forbids that, inside it.
bool Launch(HANDLE userToken, const Copy& copy, void* environment, DWORD* processId, DWORD* error) {
    WideText commandLine = CommandLineOf(copy);
    // The program finds its data file and restart log in its current folder.
    const WideText folder = StartFolderOf(copy);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    wchar_t desktop[] = L"winsta0\\default";
    if (userToken != nullptr) startup.lpDesktop = desktop;
    DWORD flags = CREATE_BREAKAWAY_FROM_JOB | (environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0);
    for (int tries = 0; tries < 2; ++tries) {
        PROCESS_INFORMATION started = {};
        wchar_t* line = reinterpret_cast<wchar_t*>(&commandLine[0]);
        const BOOL ok = userToken != nullptr
                            ? CreateProcessAsUserW(userToken, Wide(copy.imagePath), line, nullptr, nullptr, FALSE,
                                                   flags, environment, folder.empty() ? nullptr : Wide(folder),
                                                   &startup, &started)
                            : CreateProcessW(Wide(copy.imagePath), line, nullptr, nullptr, FALSE, flags, environment,
                                             folder.empty() ? nullptr : Wide(folder), &startup, &started);
        if (ok) {
            *processId = started.dwProcessId;
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
            return true;
        }
        *error = GetLastError();
        if (*error != ERROR_ACCESS_DENIED || (flags & CREATE_BREAKAWAY_FROM_JOB) == 0) return false;
        flags &= ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB);
    }
    return false;
}

void StartCopy(MSIHANDLE install, const Copy& copy, bool ownSessionKnown, DWORD ownSession, const WideText& ownSid) {
    // The list came through a property: whatever it names, only the program is started.
    if (!IsProgramImage(copy.imagePath)) {
        Log(install, NotProgramLine(copy));
        return;
    }
    StartFacts facts = {copy.session, copy.userSid, ownSessionKnown, ownSession, ownSid, false, WideText(),
                        copy.elevated, false};
    HANDLE userToken = nullptr;
    DWORD tokenError = 0;
    if (AsksSessionUser(facts)) {
        // Given only to LocalSystem: as an administrator this fails, and the
        // copy is left to its session's next log-on. Session 0 has a user
        // only on Windows XP and Server 2003, the console's.
        facts.sessionUserHad = WTSQueryUserToken(copy.session, &userToken) != FALSE;
        if (facts.sessionUserHad)
            facts.sessionUserSid = UserSidOf(userToken);
        else
            tokenError = GetLastError();
    }
    if (AsksElevatedToken(facts)) {
        // The session's token is the user's limited one; the full one is
        // linked to it, and given as a token to start with only to LocalSystem.
        TOKEN_LINKED_TOKEN linked = {};
        DWORD size = 0;
        facts.elevatedTokenHad =
            GetTokenInformation(userToken, TokenLinkedToken, &linked, sizeof linked, &size) != FALSE;
        if (facts.elevatedTokenHad) {
            CloseHandle(userToken);
            userToken = linked.LinkedToken;
        } else {
            tokenError = GetLastError();
        }
    }
    const StartChoice choice = ChooseStart(facts);
    if (choice.way == StartWay::NotStarted) {
        Log(install, NotStartedLine(copy, choice.why, tokenError));
    } else {
        void* environment = nullptr;
        if (choice.way == StartWay::AsSessionUser && !CreateEnvironmentBlock(&environment, userToken, FALSE))
            environment = nullptr;  // the system's own, then: the copy needs none of the user's
        DWORD processId = 0;
        DWORD error = 0;
        if (Launch(choice.way == StartWay::AsSessionUser ? userToken : nullptr, copy, environment, &processId, &error))
            Log(install, StartedLine(copy, processId));
        else
            Log(install, StartFailedLine(copy, error));
        if (environment != nullptr) DestroyEnvironmentBlock(environment);
    }
    if (userToken != nullptr) CloseHandle(userToken);
}

// Whether the SID (as text) is among the groups enabled in the thread's
// token, or the process's when the thread has none of its own.
bool TokenHasSid(const char* sidText) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidA(sidText, &sid)) return false;
    BOOL member = FALSE;
    const bool had = CheckTokenMembership(nullptr, sid, &member) != FALSE && member != FALSE;
    LocalFree(sid);
    return had;
}

// An immediate action runs as the client who started the installer: only an
// administrator's elevated token, or the system's, reaches every user's copies.
bool RunsAsAdministratorOrSystem() { return TokenHasSid(kLocalSystemSid) || TokenHasSid(kAdministratorsSid); }

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall EndCopies(MSIHANDLE install) {
    // Only this action's own list stands: one given on the command line is dropped.
    MsiSetPropertyW(install, L"StartCopies", L"");
    if (!RunsAsAdministratorOrSystem()) Log(install, NotAdministratorLine());
    DebugPrivilege debug;
    const DWORD began = GetTickCount();
    size_t unopened = 0;
    std::vector<RunningCopy> copies = FindCopies(install, &unopened);
    HANDLE event = nullptr;
    if (copies.empty() && unopened == 0) {
        Log(install, NoCopyLine());
    } else {
        Log(install, AskingLine(copies.size() + unopened, unopened));
        DWORD error = 0;
        event = SetUpdateEvent(install, &error);
        if (event == nullptr) Log(install, NoUpdateEventLine(error));
        WaitForCopies(copies, began);
    }
    const uint32_t waited = SecondsSince(began);
    std::vector<Copy> ended;
    for (RunningCopy& copy : copies) {
        copy.found.ended = WaitForSingleObject(copy.process, 0) == WAIT_OBJECT_0;
        Log(install, EndedCopyLine(copy.found, waited));
        if (copy.found.ended) ended.push_back(copy.found.copy);
        CloseHandle(copy.process);
    }

    const WideText serverDir = Property(install, L"SERVERDIR");
    if (serverDir.empty()) {
        Log(install, NoServerDirLine());
    } else {
        const WideText program = FileInFolder(serverDir, "autostartup.exe");
        const ProgramFileState state = WaitForProgramFile(program, began);
        Log(install, ProgramFileLine(program, state, SecondsSince(began)));
    }
    if (event != nullptr) {
        // Cleared before it goes: a copy still holding it open would keep it
        // alive, and the copies started after the update would read it as set.
        ResetEvent(event);
        CloseHandle(event);
    }

    if (!IsRemoval(Property(install, L"REMOVE")) && !ended.empty()) {
        const WideText list = CopyListText(ended);
        size_t listed = 0;
        for (const Copy& copy : ended) listed += CanListCopy(copy) ? 1 : 0;
        Log(install, HandedOnLine(listed, ended.size()));
        // Read by the deferred action of that name as its CustomActionData.
        if (!list.empty()) MsiSetPropertyW(install, L"StartCopies", Wide(list));
    }
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall StartCopies(MSIHANDLE install) {
    const CopyList list = ParseCopyList(Property(install, L"CustomActionData"));
    if (list.unreadLines != 0) Log(install, UnreadLinesLine(list.unreadLines));
    if (list.copies.empty()) {
        Log(install, NothingToStartLine());
        return ERROR_SUCCESS;
    }
    DWORD ownSession = 0;
    const bool ownSessionKnown = ProcessIdToSessionId(GetCurrentProcessId(), &ownSession) != FALSE;
    // The process's own token: a new process is started with it, whatever the thread's.
    const WideText ownSid = UserSidOfProcess(GetCurrentProcess());
    for (const Copy& copy : InStartOrder(list.copies)) StartCopy(install, copy, ownSessionKnown, ownSession, ownSid);
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall CheckServerDir(MSIHANDLE install) {
    // Only this check says yes: a value given on the command line does not stand.
    MsiSetPropertyW(install, L"SERVERDIROK", L"");
    const WideText folder = Property(install, L"SERVERDIR");
    const ServerDirShape shape = ShapeOfServerDir(folder);
    if (shape != ServerDirShape::DriveLetter) {
        Log(install, ServerDirRefusedLine(folder, shape));
        return ERROR_SUCCESS;
    }
    const UINT driveType = GetDriveTypeW(Wide(DriveRootOf(folder)));
    if (driveType != DRIVE_FIXED) {
        Log(install, ServerDirDriveLine(folder, driveType));
        return ERROR_SUCCESS;
    }
    const DWORD attributes = GetFileAttributesW(Wide(FileInFolder(folder, "FAXSERVER.EXE")));
    const DWORD error = GetLastError();
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Log(install, ServerDirNoServerLine(folder, attributes != INVALID_FILE_ATTRIBUTES, error));
        return ERROR_SUCCESS;
    }
    MsiSetPropertyW(install, L"SERVERDIROK", L"1");
    Log(install, ServerDirTakenLine(folder));
    return ERROR_SUCCESS;
}
