// Windows side of the restart log: open, append one line, close.
#include <windows.h>

#include "files/restart_log.h"

namespace {
// Writers agree on a lock on one byte far past any real end of the log: it
// serialises their appends without locking out readers of the text itself.
const DWORD kAppendLockOffsetHigh = 0x40000000;

const DWORD kLockRetryMs = 10;
static_assert(kErrorLockViolation == ERROR_LOCK_VIOLATION, "error code");

// Tries the lock until NextLockStep says what to do with the line.
LockStep LockAppends(HANDLE file, OVERLAPPED* region) {
    region->Offset = 0;
    region->OffsetHigh = kAppendLockOffsetHigh;
    for (int attempt = 1;; ++attempt) {
        const bool locked =
            LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, region) != 0;
        const LockStep step = NextLockStep(locked, locked ? 0 : GetLastError(), attempt);
        if (step != LockStep::Retry) return step;
        Sleep(kLockRetryMs);
    }
}

// Appends the whole line at the end, or nothing: a write that fails or falls
// short is cut back off, so no part of a line is left behind.
void AppendWholeLine(HANDLE file, const char* line, DWORD length) {
    LARGE_INTEGER end = {};
    LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(file, zero, &end, FILE_END)) return;
    DWORD written = 0;
    if (WriteFile(file, line, length, &written, nullptr) && written == length) return;
    if (written != 0 && SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) SetEndOfFile(file);
}
}  // namespace

void AppendRestartLogLine(const char* message) {
    HANDLE file = CreateFileA("restartlog.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char line[kLogLineCapacity];
    const size_t length = FormatLogLine(ReadLocalTime(), message, line, sizeof line);

    // Finding the end and writing there are two steps: under the lock no other
    // instance appends in between. Where the file system cannot lock at all the
    // line is appended without it, and two instances writing at the same moment
    // may then overlap. A line is dropped when another writer holds the lock
    // past the retries, or when the end of the file cannot be found.
    OVERLAPPED region = {};
    const LockStep step = LockAppends(file, &region);
    if (step != LockStep::Drop) AppendWholeLine(file, line, static_cast<DWORD>(length));
    if (step == LockStep::AppendLocked) UnlockFileEx(file, 0, 1, 0, &region);
    CloseHandle(file);
}
