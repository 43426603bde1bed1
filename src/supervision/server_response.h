// A server whose window is there but whose program has stopped answering: no
// fax goes out or comes in, yet the window alone says all is well. Told once
// it has answered at no look for two minutes, and once more when it answers
// again. Nothing is done to it: ending a hung server is a person's decision.
#pragma once

#include <cstdint>

const uint32_t kNotRespondingMs = 120000;

struct ResponseWatch {
    bool notResponding;  // the last look found it not responding
    uint32_t sinceMs;    // the first look of that spell
    bool told;           // the spell has been told
};

// What one look at the server's window gives the operator to read, if anything.
enum class ResponseNews { Nothing, NotResponding, RespondingAgain };

ResponseNews NoteServerResponse(ResponseWatch* watch, bool responds, uint32_t nowMs);

// The look itself, for the watch that sees the server's window there: asks
// the window's program without waiting on it, and writes what it tells. A
// window gone meanwhile ends the spell untold.
void LookAtServerResponse();

// True while the last look found the server not responding: the crash watch
// then looks on every tick, not only at its checks, so the two minutes are
// counted to the tick and the answer again is seen at once.
bool ServerResponseInDoubt();

// The server's window has gone (or another run begins): a spell ends untold.
void ForgetServerResponse();
