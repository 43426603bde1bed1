// The three ways the program can run, chosen once from the command line, and
// the role each plays: one instance per role runs at a time.
#pragma once

enum class RunMode { PermanentMonitor, BackupMonitor, AutoServerStart };

// Set by start-up before any window exists; never changed afterwards.
extern RunMode g_runMode;

// The crash watch; and the modes that may start the server on their own, which
// count as one role so that two of them never start two servers.
enum class Role { CrashWatch, ServerStart };

Role RoleOf(RunMode mode);
