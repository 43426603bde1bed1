// One instance per role: a named mutex in the session's namespace, and a
// registered message by which a second copy asks the first to show itself.
#include <windows.h>

#include "app/app_win.h"

namespace {
const char* const kRoleMutexNames[] = {"Local\\AUTOSTARTUP.CrashWatch",
                                       "Local\\AUTOSTARTUP.ServerStart"};
UINT g_showStatusMessage = 0;
}  // namespace

bool ClaimRole(Role role) {
    // Kept open until the process ends, which releases the claim.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, kRoleMutexNames[static_cast<int>(role)]);
    // Without a mutex at all there is nothing to go by: run as the only one.
    return mutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS;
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
