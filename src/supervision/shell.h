// What supervision drives in the windows: the timer, the loop, the status dialog and its
// texts. Declared here, implemented by the app's Windows edge (and by the tests' fake).
#pragma once

// Exit codes carried by the quit message.
enum ExitCode { kExitWithoutStart = 0, kExitServerStarted = 1, kExitRestartNow = 2 };

void StopSupervisionTimer();
void EndMessageLoop(int exitCode);

// Ends the modeless status dialog with result 1 (hides it).
void EndStatusDialog();
void DestroyStatusDialog();

// Ends the status dialog and destroys the main window, which ends the loop with 0.
void CloseDownMainWindow();

// True once Windows has begun to end the session, even before the query arrives.
bool WindowsEndingSession();

// Sets the text of IDC_STATUS_TEXT, IDC_CLOSED_TEXT or IDC_CLOCK_TEXT.
void SetDialogText(int controlId, const char* text);

// True while a backup monitor or an auto start runs in this Windows session (its role
// is taken).
bool ServerStartRoleTaken();
// True while a crash watch runs in this Windows session.
bool CrashWatchRoleTaken();

// Starts this program's own file again as a backup monitor ("/B"), in this
// process's current directory; true when it started.
bool StartBackupMonitor();
