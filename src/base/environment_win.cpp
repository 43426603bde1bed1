// Windows side of the process environment: local time, pauses, current directory.
#include <windows.h>

#include "base/environment.h"

LocalTime ReadLocalTime() {
    // The platform's own local time; the C runtime misreads a Unix TZ under Wine.
    SYSTEMTIME st;
    GetLocalTime(&st);
    return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                     st.wDayOfWeek};
}

uint32_t ReadTickCountMs() { return GetTickCount(); }

void PauseMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

bool ReadCurrentDirectory(char* buffer, size_t capacity) {
    DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(capacity), buffer);
    if (length == 0 || length >= capacity) {
        if (capacity > 0) buffer[0] = '\0';
        return false;
    }
    return true;
}
