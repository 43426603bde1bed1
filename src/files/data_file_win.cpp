// Windows side of the data file: one read of the whole file through one
// handle, and writes made by rewriting it through one handle of our own.
#include <windows.h>

#include "base/environment.h"
#include "base/format.h"
#include "files/data_file.h"
#include "files/data_file_read.h"
#include "files/data_file_write.h"
#include "files/ini_edit.h"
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

static_assert(kErrorFileExists == ERROR_FILE_EXISTS && kErrorFileAlreadyExists == ERROR_ALREADY_EXISTS,
              "error codes");

namespace {
// A data file is a few hundred bytes; one this large is no data file to rewrite.
const DWORD kLargestFileWritten = 1u << 20;

bool ReadWhole(HANDLE file, char* buffer, DWORD size) {
    DWORD done = 0;
    while (done < size) {
        DWORD count = 0;
        if (!ReadFile(file, buffer + done, size - done, &count, nullptr) || count == 0) return false;
        done += count;
    }
    return true;
}

bool WriteWhole(HANDLE file, const char* bytes, size_t size) {
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    DWORD written = 0;
    if (size > 0 && (!WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) || written != size))
        return false;
    return SetEndOfFile(file) != 0;
}

// The file open and alone with us: the basis's bytes in, the edited bytes out.
DataWriteResult RewriteOpenFile(HANDLE file, DataFileRead* basis, const DataKeyEdit* edits, size_t count) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return DataWriteResult::Busy;
    if (size.QuadPart != static_cast<LONGLONG>(basis->size)) return DataWriteResult::Changed;
    if (size.QuadPart > kLargestFileWritten) return DataWriteResult::Busy;
    const size_t bytes = static_cast<size_t>(size.QuadPart);
    const size_t bound = EditedSizeBound(bytes, edits, count);
    HANDLE heap = GetProcessHeap();
    char* before = static_cast<char*>(HeapAlloc(heap, 0, bytes + bound + 1));
    if (before == nullptr) return DataWriteResult::Busy;
    char* after = before + bytes;
    DataWriteResult result = DataWriteResult::Busy;
    size_t afterSize = 0;
    // A range locked by another program fails the read, though the open succeeded.
    if (!ReadWhole(file, before, static_cast<DWORD>(bytes))) {
        result = DataWriteResult::Busy;
    } else if (DigestBytes(kDigestOfNothing, before, bytes) != basis->digest) {
        result = DataWriteResult::Changed;
    } else if (EditDataText(before, bytes, edits, count, after, bound + 1, &afterSize)) {
        if (WriteWhole(file, after, afterSize) && FlushFileBuffers(file)) {
            result = DataWriteResult::Written;
            basis->state = DataFileState::Readable;
            basis->size = afterSize;
            basis->digest = DigestBytes(kDigestOfNothing, after, afterSize);
        } else {
            // Put back what was there rather than leave the file cut.
            WriteWhole(file, before, bytes);
            result = DataWriteResult::Busy;
        }
    }
    HeapFree(heap, 0, before);
    return result;
}
}  // namespace

DataWriteResult WriteDataKeys(DataFileRead* basis, const DataKeyEdit* edits, size_t count) {
    if (!HavePath()) return DataWriteResult::NoFolder;
    // A write rests on a whole read, or on one that found no file.
    if (basis->state != DataFileState::Readable && basis->state != DataFileState::Missing)
        return DataWriteResult::Busy;
    const bool creating = basis->state == DataFileState::Missing;
    // Others may read meanwhile, as they may beside the profile functions'
    // writes; no other writer may open it until this rewrite is over.
    HANDLE file = CreateFileA(g_dataFilePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              creating ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return DataWriteResultAfterOpenError(GetLastError(), creating);
    const DataWriteResult result = RewriteOpenFile(file, basis, edits, count);
    CloseHandle(file);
    return result;
}

void FlushDataFile() {
    if (HavePath()) WritePrivateProfileStringA(nullptr, nullptr, nullptr, g_dataFilePath);
}
