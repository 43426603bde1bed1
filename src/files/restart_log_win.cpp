// Windows side of the restart log: open, append one line, close.
#include <windows.h>

#include "files/restart_log.h"

void WriteRestartLog(const char* message) {
    // Append-only access: every write lands at the end of the file, so a line
    // never overwrites another, even with a second instance writing at once.
    HANDLE file = CreateFileA("restartlog.txt", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char line[kLogLineCapacity];
    const size_t length = FormatLogLine(ReadLocalTime(), message, line, sizeof line);
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}
