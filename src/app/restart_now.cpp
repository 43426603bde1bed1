// Restart now: mark the data file, let a closing server go, then launch it from here.
#include "app/restart_now.h"

#include "app/command_line.h"
#include "base/environment.h"
#include "files/data_file.h"
#include "files/data_file_read.h"
#include "files/data_file_write.h"
#include "files/log_messages.h"
#include "supervision/fax_server.h"
#include "supervision/front_end.h"
#include "supervision/owed_restart.h"
#include "supervision/server_program.h"
#include "supervision/session.h"
#include "supervision/tick.h"

namespace {
const uint32_t kGoneWaitMs = 10010;
const uint32_t kGonePauseMs = 10;

// The program is asked about only once its window has gone: a closing server
// ends its program a while after its window.
// A launch of ours a moment ago counts as its program, which may not show yet.
bool ServerGone() { return !ProbeFaxServer() && !OwnLaunchComingUp() && !FaxServerProgramRuns(); }

// True once neither the server's window nor its program is left, waiting
// about 10 s at most, however long each look takes.
bool WaitForServerToGo() {
    const uint32_t began = ReadTickCountMs();
    while (!ServerGone()) {
        if (SessionHasEnded() || ReadTickCountMs() - began >= kGoneWaitMs) return false;
        PauseAnswering(kGonePauseMs);
    }
    return true;
}

// The server's mark, on the bytes of a whole read made for it. True once it
// stands, or where there is no data file nor folder to mark.
bool WriteRestartMark() {
    DataFileRead read;
    const DataFileState state = ReadDataFile(&read);
    if (state != DataFileState::Readable && state != DataFileState::Missing) return false;
    DataWrite mark = {};
    AddKeyToWrite(&mark, kSectionRacs, kKeyAutoStartOccured, "1");
    const DataWriteResult result = MakeDataWrite(mark, &read);
    if (result != DataWriteResult::Written && result != DataWriteResult::NoFolder) return false;
    NoteDataWriteHeld();
    return true;
}

// The press itself, as one step of supervision.
void RestartAsPressed() {
    if (ServerStartsHeld()) return;
    // Marked before the server is asked to go; a closing server may hold or
    // rewrite its file meanwhile, so a mark that did not stand is made again
    // once it has gone.
    bool marked = WriteRestartMark();
    // Never start a second server beside one that will not go away.
    if (!WaitForServerToGo()) return;
    // The session may have begun to end during the wait; the wait's last look
    // found the program gone.
    if (ServerStartsHeld()) return;
    if (!marked) marked = WriteRestartMark();
    // The server would start without the mark it reads: nothing is started,
    // and the button may be pressed again.
    if (!marked) {
        WriteRestartLog(LogMessage::DataFileUnwritable);
        return;
    }
    WriteRestartLog(LogMessage::RestartingOnRequest);
    const LaunchResult result = LaunchFullPathThroughOpenGate();
    // Not started: the program stays, and the button may be pressed again.
    if (result == LaunchResult::Failed) {
        WriteRestartLog(LogMessage::RestartNowFailed);
        return;
    }
    OnServerStartedByHand();
    SettleOwedRestart();
    if (g_runMode == RunMode::PermanentMonitor) return;
    StopSupervisionTimer();
    DestroyStatusDialog();
    EndMessageLoop(kExitRestartNow);
}
}  // namespace

void RestartServerNow() {
    if (SupervisionStepUnderWay()) return;
    BeginSupervisionStep();
    RestartAsPressed();
    EndSupervisionStep();
}
