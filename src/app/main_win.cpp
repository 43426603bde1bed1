// Entry point: choose the run mode, build the windows, arm the timer, run the loop.
#include <windows.h>

#include "app/app_win.h"
#include "app/command_line.h"
#include "files/event_log.h"
#include "files/log_messages.h"
#include "resource.h"
#include "supervision/front_end.h"

HINSTANCE g_instance = nullptr;
HWND g_mainWindow = nullptr;

namespace {
const int kResourceStringCapacity = 100;

void RegisterMainWindowClass(HINSTANCE instance, const char* className) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    wc.lpszClassName = className;
    wc.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN));
    RegisterClassExA(&wc);
}

// Creates the hidden main window and the status dialog, then arms the timer;
// nullptr when the window or the timer cannot be made (without a dialog the
// program still supervises, unseen).
HWND InitInstance(HINSTANCE instance, const char* className, const char* title) {
    g_instance = instance;
    HWND window = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                                  CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return nullptr;
    SendMessageA(window, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(LoadIconA(instance, MAKEINTRESOURCEA(IDI_SMALL))));
    SendMessageA(window, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN))));
    ShowWindow(window, SW_HIDE);
    g_mainWindow = window;
    AllowShowRequestsFromAnyLevel(window);

    HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_STATUS), window,
                                     StatusDialogProc, 0);
    // Without its ticks the program would watch nothing while it seemed to run.
    if (SetTimer(window, kSupervisionTimerId, kSupervisionPeriodMs, nullptr) == 0) {
        WriteRestartLog(LogMessage::TimerUnavailable);
        DestroyWindow(window);
        return nullptr;
    }
    ShowWindow(dialog, g_runMode == RunMode::PermanentMonitor ? SW_HIDE : SW_SHOWNORMAL);
    return window;
}

// No dialog-keyboard step: the status dialog answers only its mouse-driven buttons.
int RunMessageLoop(HACCEL accelerators) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (TranslateAcceleratorA(msg.hwnd, accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

// The argument text comes from the command line itself: the C runtime's own
// version of it treats quotes and upper-half letters in the name differently.
int Run(HINSTANCE instance) {
    g_runMode = SelectRunMode(ArgumentTextOf(GetCommandLineA()));
    WriteRestartLog(StartupLogLine(g_runMode));

    // A second copy of a role would start a second server: it only shows the first.
    const Role role = RoleOf(g_runMode);
    if (!ClaimRole(role)) {
        WriteRestartLog(LogMessage::AlreadyRunning);
        AskRunningInstanceToShow(role);
        return kExitWithoutStart;
    }

    char title[kResourceStringCapacity];
    char className[kResourceStringCapacity];
    LoadStringA(instance, IDS_APP_TITLE, title, sizeof title);
    LoadStringA(instance, IDS_WINDOW_CLASS, className, sizeof className);
    RegisterMainWindowClass(instance, className);

    if (InitInstance(instance, className, title) == nullptr) return 0;

    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_MAINMENU));
    return RunMessageLoop(accelerators);
}
}  // namespace

// Events are reported from the first line to the last.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    OpenEventSource();
    const int exitCode = Run(instance);
    CloseEventSource();
    return exitCode;
}
