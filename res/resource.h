// Resource ids shared by autostartup.rc and the code.
#pragma once

// Dialogs
#define IDD_STATUS          129

// Dialog controls
#define IDC_RESTART_NOW     3
#define IDC_STATUS_TEXT     1001
#define IDC_CLOSED_TEXT     1002
#define IDC_CLOCK_TEXT      1003

// Menu commands
#define IDM_ABOUT           104
#define IDM_EXIT            105

// Strings
#define IDS_APP_TITLE       103
#define IDS_WINDOW_CLASS    109

// Icons
#define IDI_MAIN            130
#define IDI_SMALL           132

// Menu and accelerator table
#define IDR_MAINMENU        109
