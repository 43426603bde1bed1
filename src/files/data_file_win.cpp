// Windows side of the data file: one read of the whole file through one
// handle, and the platform's private-profile services for the writes.
#include <windows.h>

#include "base/environment.h"
#include "base/format.h"
#include "files/data_file.h"
#include "files/data_file_read.h"
#include "files/ini_lookup.h"

namespace {
char g_dataFilePath[kDataFilePathCapacity];  // "" when the directory was too long

bool HavePath() { return g_dataFilePath[0] != '\0'; }

bool ReadChunkFromFile(void* source, char* buffer, size_t capacity, size_t* got) {
    DWORD count = 0;
    // A range locked by another program fails here, though the open succeeded.
    if (!ReadFile(*static_cast<HANDLE*>(source), buffer, static_cast<DWORD>(capacity), &count, nullptr))
        return false;
    *got = count;
    return true;
}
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

DataFileState ReadDataFile(DataFileRead* read) {
    DataFileState state = DataFileState::Missing;
    if (HavePath()) {
        // Full sharing: the server may go on writing; what it writes shows on the next read.
        HANDLE file = CreateFileA(g_dataFilePath, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            state = DataFileStateAfterError(GetLastError());
        } else {
            uint64_t bytes = 0;
            const bool whole = LookUpDataKeys(ReadChunkFromFile, &file, read, &bytes);
            state = whole ? DataFileStateAfterWholeRead(bytes) : DataFileState::Busy;
            CloseHandle(file);
        }
    }
    // Anything but a whole read leaves no key found.
    if (state != DataFileState::Readable) FindNoDataKeys(read);
    read->state = state;
    return state;
}

void WriteDataString(const char* section, const char* key, const char* value) {
    if (HavePath()) WritePrivateProfileStringA(section, key, value, g_dataFilePath);
}

void RemoveDataKey(const char* section, const char* key) {
    if (HavePath()) WritePrivateProfileStringA(section, key, nullptr, g_dataFilePath);
}

void FlushDataFile() {
    if (HavePath()) WritePrivateProfileStringA(nullptr, nullptr, nullptr, g_dataFilePath);
}
