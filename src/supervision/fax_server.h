// The boundary to the fax server: is its window there, and start it.
#pragma once

#include <cstddef>

extern const char kServerBareName[];  // "faxserver.exe", left to the shell's search

// True while a top-level window of class "Velmora_Server_Class" exists.
bool ProbeFaxServer();

// Opens the file through the shell; true when the shell started it.
bool LaunchFaxServer(const char* file);

enum class LaunchResult { Started, Failed, Held };

// The one place the server is started. Nothing is launched while the session
// ends (Held), however long the caller waited since it last looked.
LaunchResult StartFaxServer(const char* file);

// Room for the longest current directory the platform returns, plus the file name.
const size_t kCurrentDirectoryCapacity = 260;
const size_t kServerPathCapacity = kCurrentDirectoryCapacity + 16;

// Builds "<directory>\FAXSERVER.EXE"; false when it would not fit.
bool BuildServerPath(const char* directory, char* out, size_t capacity);

// Starts "<current directory>\FAXSERVER.EXE". A directory that cannot be
// read whole launches nothing rather than a cut path, and counts as Failed.
LaunchResult StartFaxServerFullPath();

// Written when a restart's launch failed; the restart is tried again.
extern const char kLaunchFailedLine[];
