// What supervision shows and ends in the windows: the timer, the loop and the
// status dialog's lines. Declared here, implemented by the app's Windows edge
// (and by the tests' fake), which alone knows the dialog's controls.
#pragma once

// Exit codes carried by the quit message.
enum ExitCode { kExitWithoutStart = 0, kExitServerStarted = 1, kExitRestartNow = 2 };

void StopSupervisionTimer();
void EndMessageLoop(int exitCode);

// The status dialog's three lines: what it waits for, when the server was
// closed down, and the clock.
void ShowStatusLine(const char* text);
void ShowCloseDownLine(const char* text);
void ShowClockLine(const char* text);

// Hides the modeless status dialog, which goes with the process.
void HideStatusDialog();
void DestroyStatusDialog();

// Destroys the main window and the dialog it owns, which ends the loop with 0.
void CloseDownMainWindow();

// True once Windows has begun to end the session, even before the query arrives.
bool WindowsEndingSession();
