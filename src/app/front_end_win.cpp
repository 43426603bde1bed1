// Windows side of the front end: the timer, the loop and the status dialog's lines.
#include <windows.h>

#include "app/app_win.h"
#include "resource.h"
#include "supervision/front_end.h"

void StopSupervisionTimer() { KillTimer(g_mainWindow, kSupervisionTimerId); }

namespace {
bool g_loopEnding = false;
}  // namespace

// The first word on how the run ends stands: a close taken after a step that
// ended the run (it was put off until then) changes neither the code nor the log.
void EndMessageLoop(int exitCode) {
    if (g_loopEnding) return;
    g_loopEnding = true;
    PostQuitMessage(exitCode);
}

bool MessageLoopEnding() { return g_loopEnding; }

void ShowStatusLine(const char* text) { SetDlgItemTextA(g_statusDialog, IDC_STATUS_TEXT, text); }

void ShowCloseDownLine(const char* text) { SetDlgItemTextA(g_statusDialog, IDC_CLOSED_TEXT, text); }

void ShowClockLine(const char* text) { SetDlgItemTextA(g_statusDialog, IDC_CLOCK_TEXT, text); }

// A modeless dialog is hidden, not ended: EndDialog is for modal ones.
void HideStatusDialog() { ShowWindow(g_statusDialog, SW_HIDE); }

void DestroyStatusDialog() { DestroyWindow(g_statusDialog); }

void CloseDownMainWindow() {
    HideStatusDialog();
    // Destroys the owned dialog too; WM_DESTROY then stops the timer and ends the loop.
    DestroyWindow(g_mainWindow);
}

bool WindowsEndingSession() { return GetSystemMetrics(SM_SHUTTINGDOWN) != 0; }
