// A lean edge for measuring the portable core: fixed answers, no allocation,
// so what the benchmark counts is the core's own work.
#include <cstring>

#include "base/environment.h"
#include "base/text.h"
#include "files/data_file.h"
#include "files/data_file_read.h"
#include "files/ini_lookup.h"
#include "files/log_messages.h"
#include "files/restart_log.h"
#include "supervision/fax_server.h"
#include "supervision/front_end.h"
#include "supervision/handle_lookup.h"
#include "supervision/other_copies.h"
#include "supervision/record_writer.h"
#include "supervision/server_program.h"
#include "supervision/update_signal.h"

namespace {
// A backup close-down whose restart is not due, and a published handle, as the
// server writes them among keys of its own.
const char kDataFile[] =
    "[FAXSERVERMAIN]\r\nVALIDCLOSEDOWN=0\r\nLINES=4\r\n"
    "[AUTOCLOSE]\r\nLASTCLOSE=TUE\r\nLASTCLOSETIME=22:30\r\nRESTARTPERIOD=03:45\r\nLASTSTART=MON\r\n"
    "[SERVER]\r\nHWND=4242\r\n";
// The three Show functions below share this buffer, so it holds whichever line was written last.
char g_text[512];
// The one clock behind all the time functions here. Only ReadLocalTime moves it.
long g_seconds = 0;
}  // namespace

// Time passes per reading, not by the real clock: each call is one second later than the last. At
// g_seconds 3661 it gives 10:01:01. The hour runs from 9 to 18 and then returns to 9, with the
// date unchanged.
LocalTime ReadLocalTime() {
    ++g_seconds;
    return LocalTime{2026, 12, 14, static_cast<int>(9 + g_seconds / 3600 % 10),
                     static_cast<int>(g_seconds / 60 % 60), static_cast<int>(g_seconds % 60), 1};
}
// Goes through ReadLocalTime, so asking for universal time also moves the shared clock on by a
// second.
LocalTime ReadUniversalTime() {
    LocalTime t = ReadLocalTime();
    t.dayOfWeek = 0;
    return t;
}
// Local and universal time are one here, so converting there and back changes nothing.
bool UniversalToLocal(const LocalTime& universal, LocalTime* local) {
    *local = universal;
    return true;
}
bool LocalToUniversal(const LocalTime& local, LocalTime* universal) {
    *universal = local;
    return true;
}
// Reads the clock without moving it: calls with no ReadLocalTime between them give the same count.
uint32_t ReadTickCountMs() { return static_cast<uint32_t>(g_seconds * 1000); }
void PauseAnswering(uint32_t) {}
bool ReadCurrentDirectory(char* buffer, size_t capacity) {
    return CopyText(buffer, capacity, "C:\\FAX");
}
void StopSupervisionTimer() {}
void EndMessageLoop(int) {}
void HideStatusDialog() {}
void DestroyStatusDialog() {}
void CloseDownMainWindow() {}
void ShowStatusLine(const char* text) { CopyText(g_text, sizeof g_text, text); }
void ShowCloseDownLine(const char* text) { CopyText(g_text, sizeof g_text, text); }
void ShowClockLine(const char* text) { CopyText(g_text, sizeof g_text, text); }
bool ProbeFaxServer() { return true; }
ServerWindowState FaxServerWindowState() { return ServerWindowState::Responding; }
bool LaunchFaxServer(const char*) { return true; }
bool FaxServerProgramRuns() { return true; }
ServerProgramPlace FindFaxServerProgram() { return ServerProgramPlace::ThisSession; }
bool ReadThisUserSid(char* out, size_t capacity) { return CopyText(out, capacity, "S-1-5-21-1-2-3-1001"); }
uint32_t ReadThisSessionId() { return 1; }
// No installer waiting: the usual tick, which the program pays with one failed open.
bool LookForUpdateRequest(char* ownerSid, size_t capacity) {
    // A buffer of no size is left untouched; any other comes back as an empty string.
    if (capacity != 0) ownerSid[0] = '\0';
    return false;
}
bool ReadOwnDefaultOwnerSid(char* out, size_t capacity) { return CopyText(out, capacity, "S-1-5-21-1-2-3-513"); }
bool WindowsEndingSession() { return false; }
bool ServerStartRoleTaken() { return true; }
bool CrashWatchRoleTaken() { return false; }
bool StartBackupMonitor() { return false; }
bool IsAdministrator() { return false; }
bool ReadRegistryServerHandle(int32_t*) { return false; }
void InitDataFilePath() {}
// The file in one chunk, as one ReadFile gives a small file.
bool ReadWholeFile(void* source, char* buffer, size_t capacity, size_t* got) {
    // The source is the caller's offset into kDataFile, held by reference so that the next call
    // goes on where this one stopped.
    size_t& at = *static_cast<size_t*>(source);
    // The array's closing null is not part of the file. At the end nothing is left, and the read
    // succeeds with zero bytes.
    const size_t left = sizeof kDataFile - 1 - at;
    *got = left < capacity ? left : capacity;
    std::memcpy(buffer, kDataFile + at, *got);
    at += *got;
    return true;
}
DataFileState ReadDataFile(DataFileRead* read) {
    // A fresh offset on every call, so each look-up reads the text from its start.
    size_t at = 0;
    uint64_t bytes = 0;
    LookUpDataKeys(ReadWholeFile, &at, read, &bytes);
    read->state = DataFileState::Readable;
    return read->state;
}
// Reports success but stores nothing: kDataFile is constant, so the next read finds the same
// values.
DataWriteResult WriteDataKeys(DataFileRead*, const DataKeyEdit*, size_t) { return DataWriteResult::Written; }
void FlushDataFile() {}
void AppendRestartLogLine(const char*) {}
void OpenEventSource() {}
void CloseEventSource() {}
void ReportLogEvent(EventType, uint16_t, const char*) {}
