// The not-responding spell of the server's window.
#include "supervision/server_response.h"

#include "base/environment.h"
#include "files/log_messages.h"
#include "supervision/fax_server.h"

namespace {
// Owned by LookAtServerResponse: the spell of the server's window as the looks find it.
ResponseWatch g_watch = {};
}  // namespace

ResponseNews NoteServerResponse(ResponseWatch* watch, bool responds, uint32_t nowMs) {
    if (responds) {
        const bool told = watch->told;
        *watch = {};
        return told ? ResponseNews::RespondingAgain : ResponseNews::Nothing;
    }
    if (!watch->notResponding) {
        *watch = ResponseWatch{true, nowMs, false};
        return ResponseNews::Nothing;
    }
    // Differences of the wrapping clock alone mean anything.
    if (watch->told || nowMs - watch->sinceMs < kNotRespondingMs) return ResponseNews::Nothing;
    watch->told = true;
    return ResponseNews::NotResponding;
}

void LookAtServerResponse() {
    const ServerWindowState state = FaxServerWindowState();
    if (state == ServerWindowState::Absent) {
        ForgetServerResponse();
        return;
    }
    switch (NoteServerResponse(&g_watch, state == ServerWindowState::Responding, ReadTickCountMs())) {
    case ResponseNews::NotResponding:
        WriteRestartLog(LogMessage::ServerNotResponding);
        break;
    case ResponseNews::RespondingAgain:
        WriteRestartLog(LogMessage::ServerRespondingAgain);
        break;
    case ResponseNews::Nothing:
        break;
    }
}

bool ServerResponseInDoubt() { return g_watch.notResponding; }

void ForgetServerResponse() { g_watch = {}; }
