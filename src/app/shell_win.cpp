// Windows side of the shell operations: timer, loop, status dialog.
#include <windows.h>

#include "app/app_win.h"
#include "base/format.h"
#include "resource.h"
#include "supervision/shell.h"

void StopSupervisionTimer() { KillTimer(g_mainWindow, g_supervisionTimer); }

void EndMessageLoop(int exitCode) { PostQuitMessage(exitCode); }

void EndStatusDialog() { EndDialog(g_statusDialog, 1); }

void DestroyStatusDialog() { DestroyWindow(g_statusDialog); }

void CloseDownMainWindow() {
    EndDialog(g_statusDialog, 1);
    // Destroys the owned dialog too; WM_DESTROY then stops the timer and ends the loop.
    DestroyWindow(g_mainWindow);
}

bool WindowsEndingSession() { return GetSystemMetrics(SM_SHUTTINGDOWN) != 0; }

void SetDialogText(int controlId, const char* text) {
    switch (controlId) {
    case IDC_STATUS_TEXT:
        SetWindowTextA(g_statusLine, text);
        break;
    case IDC_CLOSED_TEXT:
        SetDlgItemTextA(GetParent(g_statusLine), IDC_CLOSED_TEXT, text);
        break;
    default:
        SetDlgItemTextA(g_statusDialog, controlId, text);
        break;
    }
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
