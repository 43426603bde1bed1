// A stand-in fax server for the end-to-end tests. It keeps one top-level window
// of the fax server's class while it runs and records every start. Its
// behaviour comes from fakeserver.ini beside it, section [server]:
//   delay_ms        wait this long before the window appears (0)
//   lifetime_ms     close down this long after the window appeared; 0 = never (0)
//   no_window       1: never show a window, just stay a while and leave (0)
//   publish_hwnd    1: write the window handle to [SERVER] HWND of the data file (0)
//   linger_ms       stay this long after the window has closed, as a server
//                   closing its lines and files does (0)
//   linger_on_flag  1: stay after the window has closed, besides, for as long
//                   as a file linger.flag lies beside it (0)
//   hang_on_flag    1: while a file hang.flag lies beside it, its window
//                   thread sleeps and takes no message, as a hung server (0)
//   rewrite_while_starting_ms  before its window is made (and before
//                   delay_ms), rewrite the data file this long, as a server
//                   loading its settings does (0)
//   rewrite_while_closing_ms   after its window has gone (and before
//                   linger_ms), rewrite the data file this long, as a server
//                   saving its settings does (0)
//   rewrite_pause_ms  the pause between two of those rewrites (3)
// A rewrite is WritePrivateProfileStringA of the server's own keys, each with
// the value it had in the data file when this program started ([AUTOCLOSE]
// LASTCLOSE, LASTCLOSETIME, RESTARTPERIOD, [FAXSERVERMAIN] VALIDCLOSEDOWN; a key
// not there then is not written), then of [SERVER] WRITES=<n>, n counting
// this program's rewrites: that call rewrites the whole file every time (one
// with an unchanged value may write nothing).
// Each start appends "start|<tick>|<command line>|<current directory>" to
// launches.txt beside it, "window|<tick>" just before its window is made (so
// no one finds the window before the record), "gone|<tick>" when its window
// has closed and "exit|<tick>" just before the program ends (<tick> is
// GetTickCount, which all processes share); "hung|<tick>" and
// "answering|<tick>" around a hang; "rewriting|<tick>" and
// "rewritten|<tick>|<n>" around each spell of rewrites, n the last WRITES.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {
char g_folder[MAX_PATH];

void BesideMe(char* out, size_t size, const char* name) {
    std::snprintf(out, size, "%s\\%s", g_folder, name);
}

int Setting(const char* key, int fallback) {
    char ini[MAX_PATH + 32];
    BesideMe(ini, sizeof ini, "fakeserver.ini");
    return static_cast<int>(GetPrivateProfileIntA("server", key, fallback, ini));
}

void Record(const char* line, int length) {
    char record[MAX_PATH + 32];
    BesideMe(record, sizeof record, "launches.txt");
    HANDLE file = CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

void RecordStart() {
    char directory[MAX_PATH];
    GetCurrentDirectoryA(sizeof directory, directory);
    char line[2 * MAX_PATH + 600];
    int length = std::snprintf(line, sizeof line, "start|%lu|%s|%s\r\n", GetTickCount(),
                               GetCommandLineA(), directory);
    if (length < 0) return;
    if (length >= static_cast<int>(sizeof line)) length = sizeof line - 1;
    Record(line, length);
}

void RecordTick(const char* kind) {
    char line[64];
    int length = std::snprintf(line, sizeof line, "%s|%lu\r\n", kind, GetTickCount());
    if (length > 0) Record(line, length);
}

// The data file's path, from the current directory, as the real server finds it.
void DataFilePath(char* out, size_t size) {
    char directory[MAX_PATH];
    GetCurrentDirectoryA(sizeof directory, directory);
    std::snprintf(out, size, "%s\\DATA\\RAW\\VLMRSERVER.DAT", directory);
}

void PublishHandle(HWND window) {
    char data[MAX_PATH + 64];
    DataFilePath(data, sizeof data);
    char value[32];
    std::snprintf(value, sizeof value, "%lu",
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)));
    WritePrivateProfileStringA("SERVER", "HWND", value, data);
}

// The server's own keys, as they stood in the data file at its start.
struct OwnKey {
    const char* section;
    const char* key;
    char value[128];
    bool there;
};
OwnKey g_ownKeys[] = {
    {"AUTOCLOSE", "LASTCLOSE", "", false},
    {"AUTOCLOSE", "LASTCLOSETIME", "", false},
    {"AUTOCLOSE", "RESTARTPERIOD", "", false},
    {"FAXSERVERMAIN", "VALIDCLOSEDOWN", "", false},
};
unsigned long g_writes = 0;  // this program's rewrites, the last WRITES it wrote

void ReadOwnKeys() {
    char data[MAX_PATH + 64];
    DataFilePath(data, sizeof data);
    for (OwnKey& k : g_ownKeys) {
        GetPrivateProfileStringA(k.section, k.key, "\x01", k.value, sizeof k.value, data);
        k.there = std::strcmp(k.value, "\x01") != 0;
    }
}

// Rewrites the data file every pause for the given time, as the real server
// writes its settings: key by key, each call a rewrite of the whole file.
void RewriteDataFile(int ms, int pauseMs) {
    if (ms <= 0) return;
    char data[MAX_PATH + 64];
    DataFilePath(data, sizeof data);
    RecordTick("rewriting");
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(ms)) {
        for (const OwnKey& k : g_ownKeys)
            if (k.there) WritePrivateProfileStringA(k.section, k.key, k.value, data);
        char count[16];
        std::snprintf(count, sizeof count, "%lu", ++g_writes);
        WritePrivateProfileStringA("SERVER", "WRITES", count, data);
        Sleep(static_cast<DWORD>(pauseMs));
    }
    char line[64];
    int length = std::snprintf(line, sizeof line, "rewritten|%lu|%lu\r\n", GetTickCount(), g_writes);
    if (length > 0) Record(line, length);
}

const UINT_PTR kLifetimeTimer = 1;
const UINT_PTR kHangTimer = 2;

bool FlagThere(const char* name) {
    char flag[MAX_PATH + 32];
    BesideMe(flag, sizeof flag, name);
    return GetFileAttributesA(flag) != INVALID_FILE_ATTRIBUTES;
}

bool HangFlagThere() { return FlagThere("hang.flag"); }

// Inside a message, so the thread takes none until the flag has gone.
void HangWhileFlagged() {
    if (!HangFlagThere()) return;
    RecordTick("hung");
    while (HangFlagThere()) Sleep(100);
    RecordTick("answering");
}

LRESULT CALLBACK ServerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kHangTimer)
            HangWhileFlagged();
        else
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        RecordTick("gone");
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    GetModuleFileNameA(nullptr, g_folder, sizeof g_folder);
    char* slash = std::strrchr(g_folder, '\\');
    if (slash) *slash = '\0';
    RecordStart();

    const int delay = Setting("delay_ms", 0);
    const int lifetime = Setting("lifetime_ms", 0);
    const int linger = Setting("linger_ms", 0);
    // Read now: the settings may be rewritten for the next start meanwhile.
    const bool lingerOnFlag = Setting("linger_on_flag", 0) != 0;
    const int rewriteStarting = Setting("rewrite_while_starting_ms", 0);
    const int rewriteClosing = Setting("rewrite_while_closing_ms", 0);
    const int rewritePause = Setting("rewrite_pause_ms", 3);
    ReadOwnKeys();
    if (Setting("no_window", 0)) {
        Sleep(lifetime > 0 ? lifetime : 30000);
        RecordTick("exit");
        return 0;
    }
    RewriteDataFile(rewriteStarting, rewritePause);
    Sleep(delay);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = ServerWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = "Velmora_Server_Class";
    RegisterClassA(&wc);
    RecordTick("window");
    HWND window = CreateWindowExA(0, wc.lpszClassName, "Stand-in fax server", WS_OVERLAPPEDWINDOW,
                                  400, 300, 300, 120, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    if (Setting("publish_hwnd", 0)) PublishHandle(window);
    if (lifetime > 0) SetTimer(window, kLifetimeTimer, static_cast<UINT>(lifetime), nullptr);
    if (Setting("hang_on_flag", 0)) SetTimer(window, kHangTimer, 200, nullptr);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    RewriteDataFile(rewriteClosing, rewritePause);
    Sleep(static_cast<DWORD>(linger));
    while (lingerOnFlag && FlagThere("linger.flag")) Sleep(100);
    RecordTick("exit");
    return 0;
}
