// Whether the fax server's program runs, window or not: it starts a while
// before its window comes and ends a while after its window has gone.
#pragma once

#include <cstddef>
#include <cstdint>

// True when a process's image name (a bare file name, or one with a path) is
// the server's, FAXSERVER.EXE in any case.
bool IsFaxServerImage(const char* imageName);

// An image name as the system's process list gives it (UTF-16 units, counted,
// no terminator) in 8 bits for IsFaxServerImage: its last part only, with a NUL
// and every unit past ASCII as '?', which the server's name never holds. False,
// and out empty, when that part does not fit: a cut name could pass for the
// server's.
bool NarrowImageName(const uint16_t* units, size_t count, char* out, size_t capacity);

// The system's process list, taken whole into one buffer: its first size and
// the most it may grow to.
const uint32_t kFirstProcessListBytes = 256 * 1024;
const uint32_t kMostProcessListBytes = 64 * 1024 * 1024;

// The buffer's next size after one of `tried` bytes was too small: what the
// system said it needs, a quarter more for processes that start before the
// next ask, or twice the last size where it said nothing of use; at least the
// first size, at most the most. 0 when even the most will not do: the list is
// then not had.
uint32_t NextProcessListBytes(uint32_t tried, uint32_t needed);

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
// session (given with every process by the system's list; where a snapshot
// stands in for it, asked of the server's only).
struct ListedProcess {
    bool serverImage;
    ProcessSession session;
};

// The place, with one more listed process taken in; None before the first.
// A server process whose session, or ours, is unknown counts as in this
// session, so that a program without its window here is warned of rather
// than passed over. ThisSession stays whatever follows.
ServerProgramPlace PlaceWithProcess(ServerProgramPlace place, const ListedProcess& process, ProcessSession ours);

// Where the server's program runs, from the system's process list: in this
// session, in other sessions only (the crash watch then says so once and
// neither warns nor launches), or nowhere (also when no list can be taken).
// Implemented by the edge. That list gives every process's session without
// opening the process; only where it cannot be had is each server process
// asked, which another user's seldom lets: it then counts as in this Windows session.
ServerProgramPlace FindFaxServerProgram();
