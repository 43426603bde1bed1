// The three ways the program can run, chosen once from the command line.
#pragma once

enum class RunMode { PermanentMonitor, BackupMonitor, AutoServerStart };

// Set by start-up before any window exists; never changed afterwards.
extern RunMode g_runMode;
