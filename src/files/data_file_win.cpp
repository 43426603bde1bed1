// Windows side of the data file: the platform's private-profile services.
#include <windows.h>

#include "base/environment.h"
#include "base/format.h"
#include "base/text.h"
#include "files/data_file.h"

namespace {
char g_dataFilePath[kDataFilePathCapacity];  // "" when the directory was too long

bool HavePath() { return g_dataFilePath[0] != '\0'; }
}  // namespace

void InitDataFilePath() {
    char directory[kDataFilePathCapacity];
    g_dataFilePath[0] = '\0';
    if (!ReadCurrentDirectory(directory, sizeof directory)) return;
    // A cut path would name some other file: keep none instead.
    if (!FormatText(g_dataFilePath, sizeof g_dataFilePath, "%s\\DATA\\RAW\\VLMRSERVER.DAT",
                    directory))
        g_dataFilePath[0] = '\0';
}

// Windows' codes behind the portable decision.
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND && kErrorPathNotFound == ERROR_PATH_NOT_FOUND,
              "error codes");

DataFileState ProbeDataFile() {
    if (!HavePath()) return DataFileState::Missing;
    HANDLE file = CreateFileA(g_dataFilePath, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return DataFileStateAfterOpenError(GetLastError());
    CloseHandle(file);
    return DataFileState::Readable;
}

void ReadDataString(const char* section, const char* key, const char* defaultText, char* out,
                    size_t capacity) {
    if (capacity == 0) return;
    if (!HavePath()) {
        CopyText(out, capacity, defaultText);
        return;
    }
    GetPrivateProfileStringA(section, key, defaultText, out, static_cast<DWORD>(capacity),
                             g_dataFilePath);
}

int32_t ReadDataInt(const char* section, const char* key, int32_t defaultValue) {
    if (!HavePath()) return defaultValue;
    return static_cast<int32_t>(GetPrivateProfileIntA(section, key, defaultValue, g_dataFilePath));
}

void WriteDataString(const char* section, const char* key, const char* value) {
    if (HavePath()) WritePrivateProfileStringA(section, key, value, g_dataFilePath);
}

void FlushDataFile() {
    if (HavePath()) WritePrivateProfileStringA(nullptr, nullptr, nullptr, g_dataFilePath);
}
