// Process-wide window handles and the two window procedures (Windows side only).
#pragma once

#include <windows.h>

#include "supervision/run_mode.h"

// Set by start-up.
extern HINSTANCE g_instance;
extern HWND g_mainWindow;

// Set by the status dialog's initialisation.
extern HWND g_statusDialog;

const UINT_PTR kSupervisionTimerId = 1234;
const UINT kSupervisionPeriodMs = 1000;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK StatusDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A close or a press sent (not posted, as a click or taskkill would) while a
// step of supervision waits: posted again, so that it is taken once that step
// is over, never in the middle of it. True when it was.
bool TakeAfterStep(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// True once the loop has been asked to end (front_end_win.cpp).
bool MessageLoopEnding();

// The close question, owned by the given window; true when answered Yes.
bool AskCloseQuestion(HWND owner);

// One instance per role: a crash watch in each Windows session, one server-start
// role for the whole machine (a copy of 1.1.0 holding it under its old name
// in this Windows session counts too). False when another instance already holds the
// role; the claim lasts as long as the process.
bool ClaimRole(Role role);

// Asks the running instance of the role to show its status dialog and come to
// the front. Posted, so a busy instance answers when its tick ends.
void AskRunningInstanceToShow(Role role);

// The message that request arrives as, at every instance's main window;
// its word parameter names the role.
UINT ShowStatusMessageId();

// Lets that request through to this window from a copy that is not elevated
// when this one is: Windows drops messages sent up the integrity levels.
void AllowShowRequestsFromAnyLevel(HWND window);
void ShowStatusDialog();
