// Whether the fax server's program runs, window or not: it starts a while
// before its window comes and ends a while after its window has gone.
#pragma once

#include <cstdint>

// True when a process's image name (a bare file name, or one with a path) is
// the server's, FAXSERVER.EXE in any case.
bool IsFaxServerImage(const char* imageName);

// True while a process of the server's image runs, in any session. Implemented
// by the edge from the system's process list; a list that cannot be taken says
// false, and the window alone decides, as it does everywhere else.
bool FaxServerProgramRuns();

// Where the server's program runs, seen from this process's session. Its
// window shows only in its own session, so a program with no window here may
// be a server that runs fine for another user.
enum class ServerProgramPlace { None, ThisSession, OtherSessionOnly };

// A process's session, as far as it could be asked.
struct ProcessSession {
    bool known;
    uint32_t id;
};

// One process of the system's list: whether it is the server's image, and its
// session (asked of the server's only).
struct ListedProcess {
    bool serverImage;
    ProcessSession session;
};

// The place, with one more listed process taken in; None before the first.
// A server process whose session, or ours, is unknown counts as in this
// session, so that a program without its window here is warned of rather
// than passed over. ThisSession stays whatever follows.
ServerProgramPlace PlaceWithProcess(ServerProgramPlace place, const ListedProcess& process, ProcessSession ours);

// Where the server's program runs, from the same process list as
// FaxServerProgramRuns: in this session, in other sessions only (the crash
// watch then says so once and neither warns nor launches), or nowhere (also
// when the list cannot be taken). Implemented by the edge. Windows tells a
// process's session only to a copy that may query that process, which
// another user's server seldom lets: it then counts as in this session.
ServerProgramPlace FindFaxServerProgram();
