// Drives autostartup.exe from outside for the end-to-end tests: reads its
// windows, presses its buttons, answers its question, watches the server window.
// Messages that may open a modal box are posted, never sent.
// Usage: driver <command> [arguments]; prints key=value lines; exit 0 on success.
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
const char kServerClass[] = "Velmora_Server_Class";
const char kDialogCaption[] = "Velmora automatic restart utility";
const char kQuestionCaption[] = "Velmora restart utility";
const char kServerKey[] = "Software\\holmvard\\FaxServer\\Current";

HWND MainWindow() { return FindWindowA("AUTOSTARTUP", "Fax Auto Startup"); }

struct Search {
    const char* caption;
    HWND found;
    bool visibleOnly;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM param) {
    Search* search = reinterpret_cast<Search*>(param);
    char text[256];
    char cls[64];
    GetWindowTextA(window, text, sizeof text);
    GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(text, search->caption) == 0 && std::strcmp(cls, "#32770") == 0 &&
        (!search->visibleOnly || IsWindowVisible(window))) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindDialog(const char* caption, bool visibleOnly = false) {
    Search search = {caption, nullptr, visibleOnly};
    EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls until the condition holds or the time is up; true when it held.
template <typename Condition>
bool WaitUntil(Condition holds, double seconds, DWORD pollMs = 50) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    for (;;) {
        if (holds()) return true;
        if (static_cast<LONG>(GetTickCount() - end) >= 0) return false;
        Sleep(pollMs);
    }
}

// Waits up to the given seconds for a window to be found.
template <typename Finder>
HWND WaitFor(Finder find, double seconds) {
    HWND window = nullptr;
    WaitUntil([&] { return (window = find()) != nullptr; }, seconds);
    return window;
}

std::string Escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') out += "\\r";
        else if (*p == '\n') out += "\\n";
        else out += *p;
    }
    return out;
}

void PrintRect(const char* name, HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    std::printf("%s=%ld,%ld,%ld,%ld\n", name, r.left, r.top, r.right, r.bottom);
}

int DescribeDialog(double seconds) {
    HWND dialog = WaitFor([] { return FindDialog(kDialogCaption); }, seconds);
    if (dialog == nullptr) return 1;
    std::printf("visible=%d\n", IsWindowVisible(dialog) ? 1 : 0);
    PrintRect("rect", dialog);
    const LONG exStyle = GetWindowLongA(dialog, GWL_EXSTYLE);
    std::printf("topmost=%d\n", (exStyle & WS_EX_TOPMOST) ? 1 : 0);
    std::printf("owner_is_main=%d\n", GetWindow(dialog, GW_OWNER) == MainWindow() ? 1 : 0);
    std::printf("parent_is_main=%d\n", GetParent(dialog) == MainWindow() && (GetWindowLongA(dialog, GWL_STYLE) & WS_CHILD) ? 1 : 0);
    std::printf("style=%08lx\n", static_cast<unsigned long>(GetWindowLongA(dialog, GWL_STYLE)));
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[64];
        char text[512];
        GetClassNameA(child, cls, sizeof cls);
        GetWindowTextA(child, text, sizeof text);
        RECT r = {};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        std::printf("control=%d|%s|%08lx|%08lx|%s\n", GetDlgCtrlID(child), cls,
                    static_cast<unsigned long>(GetWindowLongA(child, GWL_STYLE)),
                    static_cast<unsigned long>(GetWindowLongA(child, GWL_EXSTYLE)), text);
    }
    return 0;
}

// Every visible top-level window of one process.
struct VisibleCount {
    DWORD process;
    int visible;
};

BOOL CALLBACK CountVisible(HWND window, LPARAM param) {
    VisibleCount* c = reinterpret_cast<VisibleCount*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == c->process && IsWindowVisible(window)) ++c->visible;
    return TRUE;
}

int DescribeMain() {
    HWND main = MainWindow();
    if (main == nullptr) {
        std::printf("exists=0\n");
        return 1;
    }
    std::printf("exists=1\nvisible=%d\n", IsWindowVisible(main) ? 1 : 0);
    DWORD process = 0;
    GetWindowThreadProcessId(main, &process);
    VisibleCount count = {process, 0};
    EnumWindows(CountVisible, reinterpret_cast<LPARAM>(&count));
    std::printf("visible_windows=%d\n", count.visible);
    return 0;
}

int DescribeQuestion(double seconds) {
    HWND box = WaitFor([] { return FindDialog(kQuestionCaption, true); }, seconds);
    if (box == nullptr) {
        std::printf("question=0\n");
        return 1;
    }
    HWND owner = GetWindow(box, GW_OWNER);
    std::printf("question=1\nowner=%s\n",
                owner == MainWindow() ? "main"
                : owner == FindDialog(kDialogCaption) ? "dialog" : "other");
    // The message text is the longest static text of the box.
    std::string best;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[64];
        char text[1024];
        GetClassNameA(child, cls, sizeof cls);
        GetWindowTextA(child, text, sizeof text);
        if (_stricmp(cls, "Static") == 0 && std::strlen(text) > best.size()) best = text;
        if (_stricmp(cls, "Button") == 0) std::printf("button=%d|%s\n", GetDlgCtrlID(child), text);
    }
    std::printf("text=%s\n", Escaped(best.c_str()).c_str());
    return 0;
}

int Answer(const char* answer, double seconds) {
    HWND box = WaitFor([] { return FindDialog(kQuestionCaption, true); }, seconds);
    if (box == nullptr) return 1;
    PostMessageA(box, WM_COMMAND, std::strcmp(answer, "yes") == 0 ? IDYES : IDNO, 0);
    return 0;
}

int PostToMain(int argc, char** argv) {
    HWND main = MainWindow();
    if (main == nullptr || argc < 3) return 1;
    if (std::strcmp(argv[2], "close") == 0) return PostMessageA(main, WM_CLOSE, 0, 0) ? 0 : 1;
    if (std::strcmp(argv[2], "command") == 0 && argc >= 4) {
        WORD id = static_cast<WORD>(std::atoi(argv[3]));
        WORD code = static_cast<WORD>(argc >= 5 ? std::atoi(argv[4]) : 0);
        return PostMessageA(main, WM_COMMAND, MAKEWPARAM(id, code), 0) ? 0 : 1;
    }
    return 1;
}

// Sends (not posts) WM_CLOSE to the main window, as a program that sends its
// closes would; prints how long the answer took.
int SendCloseToMain() {
    HWND main = MainWindow();
    if (main == nullptr) return 1;
    const DWORD sent = GetTickCount();
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(main, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &result)) return 1;
    std::printf("sent_tick=%lu\nanswered_ms=%lu\n", static_cast<unsigned long>(sent),
                static_cast<unsigned long>(GetTickCount() - sent));
    return 0;
}

int Click(int id) {
    HWND dialog = FindDialog(kDialogCaption);
    if (dialog == nullptr) return 1;
    HWND button = GetDlgItem(dialog, id);
    return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(button))
               ? 0
               : 1;
}

int CloseBox() {
    HWND dialog = FindDialog(kDialogCaption);
    if (dialog == nullptr) return 1;
    return PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
}

int Registry(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[2], "delete") == 0) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kServerKey);
        return 0;
    }
    if (argc < 4) return 1;
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kServerKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    LONG result;
    if (std::strcmp(argv[2], "dword") == 0) {
        DWORD value = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0));
        result = RegSetValueExA(key, "hWnd", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value);
    } else {  // "binary" hex bytes, to try short and long values
        BYTE bytes[16];
        DWORD n = 0;
        for (int i = 3; i < argc && n < sizeof bytes; ++i)
            bytes[n++] = static_cast<BYTE>(std::strtoul(argv[i], nullptr, 16));
        result = RegSetValueExA(key, "hWnd", 0, REG_BINARY, bytes, n);
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 0 : 1;
}

int ServerWindow(bool wanted, double seconds) {
    return WaitUntil([wanted] { return (FindWindowA(kServerClass, nullptr) != nullptr) == wanted; },
                     seconds)
               ? 0
               : 1;
}

// The first non-empty status line of a dialog that appears within the given time.
int FirstStatus(double seconds) {
    char text[256] = "";
    const bool seen = WaitUntil(
        [&text] {
            HWND dialog = FindDialog(kDialogCaption);
            text[0] = '\0';
            if (dialog != nullptr) GetDlgItemTextA(dialog, 1001, text, sizeof text);
            return text[0] != '\0';
        },
        seconds, 10);
    if (!seen) return 1;
    std::printf("status=%s\n", text);
    return 0;
}

// Waits until the clock of the status dialog (shown or hidden) has changed the
// given number of times. Each tick sets the clock, so that many ticks at least
// have come: a lower bound on the program's progress that no loaded machine
// can make too early. Prints the changes seen.
int ClockTicks(int wanted, double seconds) {
    char last[32] = "";
    int changes = 0;
    const bool seen = WaitUntil(
        [&] {
            HWND dialog = FindDialog(kDialogCaption);
            char text[32] = "";
            if (dialog != nullptr) GetDlgItemTextA(dialog, 1003, text, sizeof text);
            if (text[0] != '\0' && std::strcmp(text, last) != 0) {
                ++changes;
                std::strcpy(last, text);
            }
            return changes >= wanted;
        },
        seconds);
    std::printf("changes=%d\n", changes);
    return seen ? 0 : 1;
}

// Waits until the dialog handles messages again; prints how long that took.
int Responsive(double seconds) {
    HWND dialog = FindDialog(kDialogCaption);
    if (dialog == nullptr) return 1;
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD_PTR result;
        if (SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 200, &result)) {
            std::printf("waited_ms=%lu\n", static_cast<unsigned long>(GetTickCount() - start));
            return 0;
        }
        if (GetTickCount() - start >= seconds * 1000) return 1;
        Sleep(50);
    }
}

// Sends WM_NULL to the main window every quarter second, each allowed 1 s,
// until a file "stop-ping" appears in the current directory or the time is
// up; prints how many were sent, how many went unanswered (each as
// "unanswered_at=<ms since the first>"), and the longest answer.
int PingMain(double seconds) {
    HWND main = MainWindow();
    if (main == nullptr) return 1;
    const DWORD start = GetTickCount();
    unsigned long pings = 0, unanswered = 0, longest = 0;
    while (GetTickCount() - start < seconds * 1000 &&
           GetFileAttributesA("stop-ping") == INVALID_FILE_ATTRIBUTES) {
        const DWORD sent = GetTickCount();
        DWORD_PTR result;
        ++pings;
        if (!SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result)) {
            ++unanswered;
            std::printf("unanswered_at=%lu\n", static_cast<unsigned long>(sent - start));
        }
        longest = std::max(longest, static_cast<unsigned long>(GetTickCount() - sent));
        Sleep(250);
    }
    std::printf("pings=%lu\nunanswered=%lu\nlongest_ms=%lu\n", pings, unanswered, longest);
    return 0;
}

// True once the named file lies in the current directory: a helper told to
// last "until released" ends then (the seconds given being only a bound).
bool Released(const char* releaseFile) {
    return releaseFile != nullptr && GetFileAttributesA(releaseFile) != INVALID_FILE_ATTRIBUTES;
}

// Sleeps until the time is up or the release file has come; prints which.
void SleepUntilReleased(double seconds, const char* releaseFile) {
    const bool released = WaitUntil([releaseFile] { return Released(releaseFile); }, seconds, 100);
    if (releaseFile != nullptr) std::printf(released ? "released=1\n" : "expired=1\n");
}

// Holds a file for the given time, or until a release file comes: open
// without write sharing, with no sharing at all ("exclusive"), or shared but
// with every byte locked ("lock"), as a tool that locks a whole file would.
int HoldFile(const char* path, double seconds, const char* how, const char* releaseFile) {
    const bool exclusive = std::strcmp(how, "exclusive") == 0;
    const bool lock = std::strcmp(how, "lock") == 0;
    const DWORD sharing = exclusive ? 0 : lock ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    HANDLE file = CreateFileA(path, GENERIC_READ | (lock ? GENERIC_WRITE : 0), sharing, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    OVERLAPPED whole = {};
    if (lock && !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                            MAXDWORD, &whole))
        return 1;
    std::printf("held=1\n");
    std::fflush(stdout);
    SleepUntilReleased(seconds, releaseFile);
    CloseHandle(file);
    return 0;
}

// Rewrites the data file through the profile functions, as a running server
// may, every few milliseconds for the given time or until a release file
// comes: a key of its own each time (so each write replaces the file), the
// program's keys left as they are.
int RewriteDataFile(const char* path, double seconds, DWORD pauseMs, const char* releaseFile) {
    const DWORD start = GetTickCount();
    unsigned long writes = 0;
    char count[16];
    bool released = false;
    while (GetTickCount() - start < seconds * 1000 && !(released = Released(releaseFile))) {
        std::snprintf(count, sizeof count, "%lu", ++writes);
        WritePrivateProfileStringA("FAXSERVERMAIN", "WRITES", count, path);
        Sleep(pauseMs);
    }
    std::printf("writes=%lu\n", writes);
    if (releaseFile != nullptr) std::printf(released ? "released=1\n" : "expired=1\n");
    return 0;
}

// Reads the status line every 100 ms for the given time; prints how often, and
// each text it held, once, in the order first seen.
int SampleStatus(double seconds) {
    const DWORD start = GetTickCount();
    std::vector<std::string> seen;
    unsigned long samples = 0;
    while (GetTickCount() - start < seconds * 1000) {
        // A look that finds no dialog (not made yet, or missed by a loaded
        // machine's window search) is no sample of its status line.
        HWND dialog = FindDialog(kDialogCaption);
        if (dialog == nullptr) {
            Sleep(100);
            continue;
        }
        char text[512] = "";
        GetDlgItemTextA(dialog, 1001, text, sizeof text);
        ++samples;
        if (std::find(seen.begin(), seen.end(), text) == seen.end()) seen.push_back(text);
        Sleep(100);
    }
    std::printf("samples=%lu\n", samples);
    for (const std::string& text : seen) std::printf("seen=%s\n", text.c_str());
    return 0;
}

// Starts a program with the exact command line held in a file (its bytes
// unchanged) in the given folder, waits for it to end and prints its exit code.
int Spawn(const char* commandFile, const char* folder, double seconds) {
    char commandLine[2048] = "";
    FILE* f = std::fopen(commandFile, "rb");
    if (f == nullptr) return 1;
    const size_t n = std::fread(commandLine, 1, sizeof commandLine - 1, f);
    std::fclose(f);
    commandLine[n] = '\0';
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder, &startup,
                        &process))
        return 1;
    std::printf("started=1\n");
    std::fflush(stdout);
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0)
        return 1;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("exit=%lu\n", static_cast<unsigned long>(code));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

BOOL CALLBACK CloseIfMain(HWND window, LPARAM count) {
    char cls[64];
    GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(cls, "AUTOSTARTUP") == 0 && PostMessageA(window, WM_CLOSE, 0, 0))
        ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Posts WM_CLOSE to the main window of every running instance.
int CloseAll() {
    int count = 0;
    EnumWindows(CloseIfMain, reinterpret_cast<LPARAM>(&count));
    std::printf("closed=%d\n", count);
    return 0;
}

// Sends what the system sends at log-off: "query" (WM_QUERYENDSESSION), then
// "end" or "cancel" (WM_ENDSESSION with TRUE or FALSE). With "closeapp", sends
// them as the Restart Manager does to close a program for an installer
// (ENDSESSION_CLOSEAPP). Prints the answer and how long it took.
int EndSession(const char* step, const char* how) {
    HWND main = MainWindow();
    if (main == nullptr) return 1;
    const bool query = std::strcmp(step, "query") == 0;
    const UINT message = query ? WM_QUERYENDSESSION : WM_ENDSESSION;
    const WPARAM ending = std::strcmp(step, "end") == 0 ? TRUE : FALSE;
    const LPARAM why = std::strcmp(how, "closeapp") == 0 ? ENDSESSION_CLOSEAPP : ENDSESSION_LOGOFF;
    DWORD_PTR result = 0;
    const DWORD sent = GetTickCount();
    if (!SendMessageTimeoutA(main, message, query ? 0 : ending, why, SMTO_ABORTIFHUNG, 20000, &result))
        return 1;
    std::printf("result=%lu\nanswered_ms=%lu\n", static_cast<unsigned long>(result),
                static_cast<unsigned long>(GetTickCount() - sent));
    return 0;
}

// The status dialog's clock, as each tick sets it; "" while there is no dialog.
std::string ClockText() {
    HWND dialog = FindDialog(kDialogCaption);
    char text[32] = "";
    if (dialog != nullptr) GetDlgItemTextA(dialog, 1003, text, sizeof text);
    return text;
}

// Presses a dialog button, waits until the data file's RACS AUTOSTARTOCCURED
// reads "1" (Restart now marks it just before its wait for the old server),
// then watches the clock for up to the given seconds. No tick runs inside the
// wait, so the clock stands still for as long as it lasts: prints when the
// mark was seen, and how long the clock then stood still ("changed=1" when it
// moved again within the watch). Done here, in one process, so that no start
// of a helper comes between the click and the watch.
int ClickThenClock(int id, const char* dataFile, double seconds, double watchSeconds) {
    if (Click(id) != 0) return 1;
    const bool marked = WaitUntil(
        [dataFile] {
            char value[16] = "";
            GetPrivateProfileStringA("RACS", "AUTOSTARTOCCURED", "", value, sizeof value, dataFile);
            return std::strcmp(value, "1") == 0;
        },
        seconds, 10);
    if (!marked) return 1;
    const DWORD markedAt = GetTickCount();
    // A look that finds no dialog (missed by a loaded machine's window search)
    // reads no clock.
    std::string clock = ClockText();
    bool changed = false;
    WaitUntil(
        [&] {
            const std::string now = ClockText();
            if (clock.empty()) clock = now;
            return changed = !now.empty() && now != clock;
        },
        watchSeconds, 20);
    std::printf("marked_tick=%lu\nclock=%s\nstill_ms=%lu\nchanged=%d\n", static_cast<unsigned long>(markedAt),
                clock.c_str(), static_cast<unsigned long>(GetTickCount() - markedAt), changed ? 1 : 0);
    return 0;
}

// Asks whether the session may end and ends it, as the system does at
// log-off; prints the answer, how long after since the question went and how
// long the end took to answer.
int EndSessionAndReport(HWND main, DWORD since) {
    DWORD_PTR query = 0;
    DWORD_PTR end = 0;
    const DWORD asked = GetTickCount();
    if (!SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 20000, &query))
        return 1;
    const DWORD sent = GetTickCount();
    if (!SendMessageTimeoutA(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 20000, &end)) return 1;
    std::printf("result=%lu\nasked_after_ms=%lu\nanswered_ms=%lu\n", static_cast<unsigned long>(query),
                static_cast<unsigned long>(asked - since), static_cast<unsigned long>(GetTickCount() - sent));
    return 0;
}

// Waits until the status line begins with the given text, then at once asks
// whether the session may end and ends it, as the system does at log-off, in
// this one process so that no start of a helper comes between. Prints
// "watching=1" once it looks, then both answers and how long after the
// sighting the question went.
int EndSessionAtStatus(const char* prefix, double seconds) {
    std::printf("watching=1\n");
    std::fflush(stdout);
    const bool seen = WaitUntil(
        [prefix] {
            HWND dialog = FindDialog(kDialogCaption);
            char text[256] = "";
            if (dialog != nullptr) GetDlgItemTextA(dialog, 1001, text, sizeof text);
            return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
        },
        seconds, 10);
    const DWORD sighted = GetTickCount();
    HWND main = MainWindow();
    if (!seen || main == nullptr) return 1;
    return EndSessionAndReport(main, sighted);
}

// Holds a file with no sharing from before the program starts until its
// status dialog's clock has changed the given number of times (so that many
// ticks at least found the file held), then lets it go and at once asks
// whether the session may end and ends it, as the system does at log-off, in
// this one process so that no tick need come between. Prints "held=1" once
// it holds, then both answers, how long after the release the question went
// and how long the end took to answer.
int HoldThenEndSession(const char* path, int ticks, double seconds) {
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::printf("held=1\n");
    std::fflush(stdout);
    std::string last;
    int changes = 0;
    const bool ticked = WaitUntil(
        [&] {
            const std::string now = ClockText();
            if (!now.empty() && now != last) {
                ++changes;
                last = now;
            }
            return changes >= ticks;
        },
        seconds, 20);
    HWND main = MainWindow();
    CloseHandle(file);
    const DWORD released = GetTickCount();
    std::printf("changes=%d\n", changes);
    if (!ticked || main == nullptr) return 1;
    return EndSessionAndReport(main, released);
}

// The user and the session this process runs in: "sid=<SID>", "session=<n>".
int DescribeUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 1;
    union {  // the SID the answer points to follows it
        TOKEN_USER user;
        BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } answer;
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenUser, &answer, sizeof answer, &size) != FALSE;
    CloseHandle(token);
    char* sid = nullptr;
    if (!read || !ConvertSidToStringSidA(answer.user.User.Sid, &sid)) return 1;
    DWORD session = 0;
    const bool inSession = ProcessIdToSessionId(GetCurrentProcessId(), &session) != FALSE;
    std::printf("sid=%s\nsession=%lu\n", sid, static_cast<unsigned long>(session));
    LocalFree(sid);
    return inSession ? 0 : 1;
}

// Sends a message to the main window every 200 ms for the given time, or
// until a release file comes: "null" sends WM_NULL; "query" asks whether the
// session may end and cancels the end at once, as a log-off that another
// program vetoed would, so supervision goes on. Started before the program,
// it waits for the main window ("looking=1" once it runs, "sending=1" once it
// has found the window). Prints each answer as "answer=<tick sent>|<ms to the
// answer>|<result>" (a query adds "|<ms to the cancel's answer>"), the longest,
// and how it ended: released, expired, "main_gone=<tick>" when the program's
// window has gone, or "unanswered=<tick sent>" when a message was not
// answered within 20 s while the window was there.
int AnswerTimes(double seconds, const char* what, const char* releaseFile) {
    const bool query = std::strcmp(what, "query") == 0;
    std::printf("looking=1\n");
    std::fflush(stdout);
    HWND main = WaitFor([] { return MainWindow(); }, seconds);
    if (main == nullptr) return 1;
    // The first message between two processes sets things up on both sides: not counted.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
    std::printf("sending=1\n");
    std::fflush(stdout);
    const DWORD start = GetTickCount();
    DWORD longest = 0;
    unsigned long answers = 0;
    bool released = false;
    bool ended = false;  // the window gone, or a message unanswered
    while (GetTickCount() - start < seconds * 1000 && !(released = Released(releaseFile))) {
        DWORD_PTR result = 0;
        const DWORD sent = GetTickCount();
        bool answered = MainWindow() == main &&
                        SendMessageTimeoutA(main, query ? WM_QUERYENDSESSION : WM_NULL, 0,
                                            query ? ENDSESSION_LOGOFF : 0, SMTO_NORMAL, 20000, &result);
        const DWORD waited = GetTickCount() - sent;
        DWORD cancelled = 0;
        if (answered && query) {
            DWORD_PTR ignoredResult = 0;
            const DWORD cancelSent = GetTickCount();
            answered = SendMessageTimeoutA(main, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000,
                                           &ignoredResult);
            cancelled = GetTickCount() - cancelSent;
        }
        if (!answered) {
            // A program that has ended answers nothing: that is no failure to answer.
            std::printf(IsWindow(main) ? "unanswered=%lu\n" : "main_gone=%lu\n", static_cast<unsigned long>(sent));
            ended = true;
            break;
        }
        std::printf("answer=%lu|%lu|%lu", static_cast<unsigned long>(sent), static_cast<unsigned long>(waited),
                    static_cast<unsigned long>(result));
        if (query) std::printf("|%lu", static_cast<unsigned long>(cancelled));
        std::printf("\n");
        std::fflush(stdout);  // read by the scenario as they come
        longest = waited > longest ? waited : longest;
        ++answers;
        Sleep(200);
    }
    std::printf("answers=%lu\nlongest_ms=%lu\n", answers, static_cast<unsigned long>(longest));
    if (released) std::printf("released=1\n");
    else if (releaseFile != nullptr && !ended) std::printf("expired=1\n");
    return answers > 0 ? 0 : 1;
}

// Every status dialog, of every instance: "process|visible|iconic|foreground".
BOOL CALLBACK DescribeIfStatusDialog(HWND window, LPARAM) {
    char text[256];
    char cls[64];
    GetWindowTextA(window, text, sizeof text);
    GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(text, kDialogCaption) != 0 || std::strcmp(cls, "#32770") != 0) return TRUE;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    std::printf("dialog=%lu|%d|%d|%d\n", static_cast<unsigned long>(process),
                IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0,
                GetForegroundWindow() == window ? 1 : 0);
    return TRUE;
}

int DescribeAllDialogs() {
    EnumWindows(DescribeIfStatusDialog, 0);
    return 0;
}

// Minimises the first visible status dialog, as its caption button would.
int Minimize() {
    HWND dialog = FindDialog(kDialogCaption, true);
    if (dialog == nullptr) return 1;
    return PostMessageA(dialog, WM_SYSCOMMAND, SC_MINIMIZE, 0) ? 0 : 1;
}

// Makes the installer's update event, with the installer's security, and
// sets it, as the package does before it replaces the program; holds it for
// the given time or until a release file comes, then lets it go (the last
// handle closed, the event is gone). Prints "set=1" once it is set.
int UpdateEvent(double seconds, const char* releaseFile) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00120000;;;WD)",
                                                              SDDL_REVISION_1, &descriptor, nullptr))
        return 1;
    SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
    HANDLE event = CreateEventA(&security, TRUE, FALSE, "Global\\AUTOSTARTUP.Update");
    LocalFree(descriptor);
    if (event == nullptr || !SetEvent(event)) return 1;
    std::printf("set=1\n");
    std::fflush(stdout);
    SleepUntilReleased(seconds, releaseFile);
    CloseHandle(event);
    return 0;
}

int CloseServer() {
    HWND server = FindWindowA(kServerClass, nullptr);
    return server != nullptr && PostMessageA(server, WM_CLOSE, 0, 0) ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string command = argv[1];
    const double seconds = argc >= 3 ? std::atof(argv[2]) : 0;
    if (command == "dialog") return DescribeDialog(argc >= 3 ? seconds : 10);
    if (command == "main") return DescribeMain();
    if (command == "question") return DescribeQuestion(argc >= 3 ? seconds : 10);
    if (command == "answer" && argc >= 3) return Answer(argv[2], argc >= 4 ? std::atof(argv[3]) : 10);
    if (command == "post-main") return PostToMain(argc, argv);
    if (command == "send-close") return SendCloseToMain();
    if (command == "click" && argc >= 3) return Click(std::atoi(argv[2]));
    if (command == "close-box") return CloseBox();
    if (command == "registry") return Registry(argc, argv);
    if (command == "server-up") return ServerWindow(true, seconds);
    if (command == "server-down") return ServerWindow(false, seconds);
    if (command == "close-server") return CloseServer();
    if (command == "dialogs") return DescribeAllDialogs();
    if (command == "minimize") return Minimize();
    if (command == "first-status") return FirstStatus(seconds);
    if (command == "responsive") return Responsive(seconds);
    if (command == "ping-main") return PingMain(seconds);
    if (command == "clock-ticks" && argc >= 4) return ClockTicks(std::atoi(argv[2]), std::atof(argv[3]));
    if (command == "hold" && argc >= 4)
        return HoldFile(argv[2], std::atof(argv[3]), argc >= 5 ? argv[4] : "", argc >= 6 ? argv[5] : nullptr);
    if (command == "rewrite" && argc >= 5)
        return RewriteDataFile(argv[2], std::atof(argv[3]), std::atoi(argv[4]), argc >= 6 ? argv[5] : nullptr);
    if (command == "sample-status") return SampleStatus(seconds);
    if (command == "answer-times" && argc >= 4) return AnswerTimes(seconds, argv[3], argc >= 5 ? argv[4] : nullptr);
    if (command == "spawn" && argc >= 4) return Spawn(argv[2], argv[3], argc >= 5 ? std::atof(argv[4]) : 120);
    if (command == "close-all") return CloseAll();
    if (command == "end-session" && argc >= 3) return EndSession(argv[2], argc >= 4 ? argv[3] : "");
    if (command == "update-event" && argc >= 3) return UpdateEvent(seconds, argc >= 4 ? argv[3] : nullptr);
    if (command == "end-session-at-status" && argc >= 4) return EndSessionAtStatus(argv[2], std::atof(argv[3]));
    if (command == "hold-then-end-session" && argc >= 5)
        return HoldThenEndSession(argv[2], std::atoi(argv[3]), std::atof(argv[4]));
    if (command == "user") return DescribeUser();
    if (command == "click-then-clock" && argc >= 6)
        return ClickThenClock(std::atoi(argv[2]), argv[3], std::atof(argv[4]), std::atof(argv[5]));
    std::fprintf(stderr, "unknown command %s\n", command.c_str());
    return 2;
}
