// Windows side of the restart log: open, append one line, close.
#include <windows.h>

#include "files/restart_log.h"

namespace {
// Writers agree on a lock on one byte far past any real end of the log: it
// serialises their appends without locking out readers of the text itself.
const DWORD kAppendLockOffsetHigh = 0x40000000;

bool LockAppends(HANDLE file, OVERLAPPED* region) {
    region->Offset = 0;
    region->OffsetHigh = kAppendLockOffsetHigh;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, region) != FALSE;
}
}  // namespace

void WriteRestartLog(const char* message) {
    HANDLE file = CreateFileA("restartlog.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char line[kLogLineCapacity];
    const size_t length = FormatLogLine(ReadLocalTime(), message, line, sizeof line);

    // Finding the end and writing there are two steps: another instance must
    // not append in between, or one line would overwrite the other. A line
    // whose end cannot be found safely is dropped, never written over old text.
    OVERLAPPED region = {};
    if (LockAppends(file, &region)) {
        LARGE_INTEGER end = {};
        if (SetFilePointerEx(file, end, nullptr, FILE_END)) {
            DWORD written = 0;
            WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
        }
        UnlockFileEx(file, 0, 1, 0, &region);
    }
    CloseHandle(file);
}
