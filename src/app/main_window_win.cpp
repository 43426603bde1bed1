// The hidden main window: carries the supervision timer and owns the status dialog.
#include <windows.h>

#include "app/app_win.h"
#include "app/command_line.h"
#include "files/data_file.h"
#include "files/log_messages.h"
#include "supervision/front_end.h"
#include "supervision/owed_restart.h"
#include "supervision/scheduled_restart.h"
#include "supervision/session.h"
#include "supervision/tick.h"

namespace {
const char kCloseQuestionCaption[] = "Velmora restart utility";
const char kCloseQuestionText[] =
    "Are you sure you want to close this program down ?\r\n\r\n"
    "If you do so, and Velmora has been closed down by\r\n"
    "the auto shutdown feature, It will NOT be restarted automatically";

void OnCreate() {
    InitDataFilePath();
    WriteRestartLog(SupervisionLogLine(g_runMode));
}

// Close and destroy alike: stop the timer and end the loop. A close asked
// for from outside (taskkill without /F) is an operator's word: it is logged,
// and a restart owed after an automatic close-down is given up with it. Said
// once: a close that comes once the loop is ending is not taken.
void OnCloseOrDestroy(HWND window, bool operatorsWord) {
    if (operatorsWord) {
        WriteRestartLog(LogMessage::ClosingOnRequest);
        SettleOwedRestart();
    }
    KillTimer(window, kSupervisionTimerId);
    EndMessageLoop(kExitWithoutStart);
}

void OnCancelCommand(HWND window) {
    if (!AskCloseQuestion(window)) return;
    WriteRestartLog(LogMessage::ClosedManually);
    SettleOwedRestart();
    CloseDownMainWindow();
}
}  // namespace

bool TakeAfterStep(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!SupervisionStepUnderWay()) return false;
    PostMessageA(window, message, wParam, lParam);
    return true;
}

bool AskCloseQuestion(HWND owner) {
    return MessageBoxA(owner, kCloseQuestionText, kCloseQuestionCaption,
                       MB_YESNO | MB_ICONQUESTION) == IDYES;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_TIMER:
        OnSupervisionTick();
        return 0;
    case WM_CLOSE:
        if (TakeAfterStep(window, message, wParam, lParam) || MessageLoopEnding()) return 0;
        OnCloseOrDestroy(window, true);
        return 0;
    case WM_DESTROY:
        OnCloseOrDestroy(window, false);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            if (TakeAfterStep(window, message, wParam, lParam)) return 0;
            OnCancelCommand(window);
            return 0;
        }
        break;
    // Never veto the end of the session; only start nothing into it. The
    // Restart Manager closes a program for Windows Installer with the same
    // two messages, marked ENDSESSION_CLOSEAPP: a close for an update.
    case WM_QUERYENDSESSION:
        OnSessionEnding();
        RecordOwedRestartBeforeSessionEnds();
        return TRUE;
    case WM_ENDSESSION:
        if (wParam != FALSE)
            OnSessionEnded((lParam & ENDSESSION_CLOSEAPP) != 0 ? SessionEndCause::Update : SessionEndCause::Windows);
        else
            OnSessionEndCancelled();
        return 0;
    default:
        if (message == ShowStatusMessageId() && message != 0) {
            if (wParam == static_cast<WPARAM>(RoleOf(g_runMode))) ShowStatusDialog();
            return 0;
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
