// The program's other copies: which roles are taken, and starting one.
// Declared here, implemented by the app's Windows edge (and by the tests' fake).
#pragma once

// True while a backup monitor or an auto start runs in any Windows session,
// any user's (its role is taken): the one server is started by one copy.
bool ServerStartRoleTaken();
// True while a crash watch runs in this Windows session.
bool CrashWatchRoleTaken();

// Starts this program's own file again as a backup monitor ("/B"), in this
// process's current directory; true when it started.
bool StartBackupMonitor();
