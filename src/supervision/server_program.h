// Whether the fax server's program runs, window or not: it starts a while
// before its window comes and ends a while after its window has gone.
#pragma once

// True when a process's image name (a bare file name, or one with a path) is
// the server's, FAXSERVER.EXE in any case.
bool IsFaxServerImage(const char* imageName);

// True while a process of the server's image runs, in any session. Implemented
// by the edge from the system's process list; a list that cannot be taken says
// false, and the window alone decides, as it does everywhere else.
bool FaxServerProgramRuns();
