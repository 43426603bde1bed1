// The status dialog: placement, first status text, Cancel and Restart now.
#include <windows.h>

#include "app/app_win.h"
#include "app/command_line.h"
#include "app/restart_now.h"
#include "files/log_messages.h"
#include "resource.h"
#include "supervision/front_end.h"
#include "supervision/owed_restart.h"
#include "supervision/tick.h"

HWND g_statusDialog = nullptr;

namespace {

struct ModePlacement {
    RunMode mode;
    HWND insertAfter;
    UINT extraFlags;
    const char* firstStatus;
};

const ModePlacement kPlacements[] = {
    {RunMode::BackupMonitor, HWND_TOPMOST, SWP_SHOWWINDOW, "Checking Velmora for restart action..."},
    {RunMode::AutoServerStart, HWND_TOPMOST, 0, "Starting Velmora Server..."},
    {RunMode::PermanentMonitor, HWND_BOTTOM, 0, "Waiting to restart Velmora..."},
};

const ModePlacement& PlacementOf(RunMode mode) {
    for (const ModePlacement& p : kPlacements)
        if (p.mode == mode) return p;
    return kPlacements[1];
}

void OnInitDialog(HWND dialog) {
    g_statusDialog = dialog;
    SendMessageA(dialog, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadIconA(g_instance, MAKEINTRESOURCEA(IDI_MAIN))));

    const ModePlacement& placement = PlacementOf(g_runMode);
    RECT rect;
    GetWindowRect(dialog, &rect);
    SetWindowPos(dialog, placement.insertAfter, 0, 0, rect.right - rect.left,
                 rect.bottom - rect.top, placement.extraFlags);
    SetDlgItemTextA(dialog, IDC_STATUS_TEXT, placement.firstStatus);
}

// The operator's Yes gives up an owed restart, and the log says so: at
// 3 a.m. the line is all that tells why the server stayed down.
void OnCancel(HWND dialog) {
    if (!AskCloseQuestion(dialog)) return;
    WriteRestartLog(LogMessage::ClosedManually);
    SettleOwedRestart();
    DestroyWindow(dialog);
    EndMessageLoop(kExitWithoutStart);
}

}  // namespace

INT_PTR CALLBACK StatusDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        if (TakeAfterStep(dialog, message, wParam, lParam)) return TRUE;
        switch (LOWORD(wParam)) {
        case IDCANCEL:
            OnCancel(dialog);
            break;
        case IDC_RESTART_NOW:
            RestartServerNow();
            break;
        }
        return FALSE;
    }
    return FALSE;
}
