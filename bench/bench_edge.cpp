// A lean edge for measuring the portable core: fixed answers, no allocation,
// so what the benchmark counts is the core's own work.
#include <cstdlib>
#include <cstring>

#include "base/environment.h"
#include "base/text.h"
#include "files/data_file.h"
#include "files/restart_log.h"
#include "supervision/fax_server.h"
#include "supervision/handle_lookup.h"
#include "supervision/shell.h"

namespace {
struct Key {
    const char* section;
    const char* key;
    const char* value;
};
// A backup close-down whose restart is not due, and a published handle.
const Key kData[] = {
    {"AUTOCLOSE", "LASTCLOSE", "TUE"},        {"AUTOCLOSE", "LASTCLOSETIME", "22:30"},
    {"AUTOCLOSE", "RESTARTPERIOD", "03:45"},  {"AUTOCLOSE", "LASTSTART", "MON"},
    {"SERVER", "HWND", "4242"},               {"FAXSERVERMAIN", "VALIDCLOSEDOWN", "0"},
};
char g_text[512];
long g_seconds = 0;

const char* Find(const char* section, const char* key) {
    for (const Key& k : kData)
        if (std::strcmp(k.section, section) == 0 && std::strcmp(k.key, key) == 0) return k.value;
    return nullptr;
}
}  // namespace

LocalTime ReadLocalTime() {
    ++g_seconds;
    return LocalTime{2026, 12, 14, static_cast<int>(9 + g_seconds / 3600 % 10),
                     static_cast<int>(g_seconds / 60 % 60), static_cast<int>(g_seconds % 60), 1};
}
void PauseMilliseconds(uint32_t) {}
bool ReadCurrentDirectory(char* buffer, size_t capacity) {
    return CopyText(buffer, capacity, "C:\\FAX");
}
void StopSupervisionTimer() {}
void EndMessageLoop(int) {}
void EndStatusDialog() {}
void DestroyStatusDialog() {}
void CloseDownMainWindow() {}
void SetDialogText(int, const char* text) { CopyText(g_text, sizeof g_text, text); }
bool ProbeFaxServer() { return true; }
bool LaunchFaxServer(const char*) { return true; }
bool WindowsEndingSession() { return false; }
bool IsAdministrator() { return false; }
bool ReadRegistryServerHandle(int32_t*) { return false; }
void InitDataFilePath() {}
DataFileState ProbeDataFile() { return DataFileState::Readable; }
void ReadDataString(const char* section, const char* key, const char* defaultText, char* out,
                    size_t capacity) {
    const char* value = Find(section, key);
    CopyText(out, capacity, value ? value : defaultText);
}
int32_t ReadDataInt(const char* section, const char* key, int32_t defaultValue) {
    const char* value = Find(section, key);
    return value ? std::atoi(value) : defaultValue;
}
void WriteDataString(const char*, const char*, const char*) {}
void FlushDataFile() {}
void WriteRestartLog(const char*) {}
