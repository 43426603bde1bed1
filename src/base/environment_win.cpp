// Windows side of the process environment: the clocks, pauses, current directory.
#include <windows.h>

#include "base/environment.h"

namespace {
LocalTime FromSystemTime(const SYSTEMTIME& st) {
    return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wDayOfWeek};
}

SYSTEMTIME ToSystemTime(const LocalTime& t) {
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(t.year);
    st.wMonth = static_cast<WORD>(t.month);
    st.wDay = static_cast<WORD>(t.day);
    st.wHour = static_cast<WORD>(t.hour);
    st.wMinute = static_cast<WORD>(t.minute);
    st.wSecond = static_cast<WORD>(t.second);
    return st;
}

bool InSystemTimeRange(const LocalTime& t) { return t.year >= 1601 && t.year <= 30827; }
}  // namespace

LocalTime ReadLocalTime() {
    // The platform's own local time; the C runtime misreads a Unix TZ under Wine.
    SYSTEMTIME st;
    GetLocalTime(&st);
    return FromSystemTime(st);
}

LocalTime ReadUniversalTime() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    LocalTime t = FromSystemTime(st);
    t.dayOfWeek = 0;
    return t;
}

namespace {
typedef BOOL(WINAPI* ZoneConversion)(const TIME_ZONE_INFORMATION*, const SYSTEMTIME*, LPSYSTEMTIME);

// With no zone given, the platform takes the machine's, with the rule of the
// converted moment's year.
bool ConvertInZone(ZoneConversion convert, const LocalTime& in, LocalTime* out) {
    if (!InSystemTimeRange(in)) return false;
    const SYSTEMTIME from = ToSystemTime(in);
    SYSTEMTIME to;
    if (!convert(nullptr, &from, &to)) return false;
    *out = FromSystemTime(to);
    out->dayOfWeek = 0;
    return true;
}
}  // namespace

bool UniversalToLocal(const LocalTime& universal, LocalTime* local) {
    return ConvertInZone(SystemTimeToTzSpecificLocalTime, universal, local);
}

bool LocalToUniversal(const LocalTime& local, LocalTime* universal) {
    return ConvertInZone(TzSpecificLocalTimeToSystemTime, local, universal);
}

uint32_t ReadTickCountMs() { return GetTickCount(); }

void PauseAnswering(uint32_t milliseconds) {
    const DWORD began = GetTickCount();
    bool paints = true;
    for (;;) {
        // Sent messages are handled inside PeekMessageA itself; paints come
        // back to be dispatched. A window that keeps asking to be painted is
        // left unpainted for the rest of the pause rather than spun on.
        MSG msg;
        int dispatched = 0;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE | (paints ? PM_QS_PAINT : 0))) {
            DispatchMessageA(&msg);
            if (++dispatched == 64) {
                paints = false;
                break;
            }
        }
        const DWORD passed = GetTickCount() - began;
        if (passed >= milliseconds) return;
        MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds - passed, QS_SENDMESSAGE | (paints ? QS_PAINT : 0),
                                    MWMO_INPUTAVAILABLE);
    }
}

bool ReadCurrentDirectory(char* buffer, size_t capacity) {
    DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(capacity), buffer);
    if (length == 0 || length >= capacity) {
        if (capacity > 0) buffer[0] = '\0';
        return false;
    }
    return true;
}
