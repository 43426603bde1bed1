// Windows side of the event log: one registered source for the whole run.
#include <windows.h>

#include "files/event_log.h"

namespace {
HANDLE g_source = nullptr;

WORD WindowsTypeOf(EventType type) {
    switch (type) {
    case EventType::Error:
        return EVENTLOG_ERROR_TYPE;
    case EventType::Warning:
        return EVENTLOG_WARNING_TYPE;
    case EventType::Information:
        break;
    }
    return EVENTLOG_INFORMATION_TYPE;
}
}  // namespace

void OpenEventSource() { g_source = RegisterEventSourceA(nullptr, "autostartup"); }

void CloseEventSource() {
    if (g_source != nullptr) DeregisterEventSource(g_source);
    g_source = nullptr;
}

void ReportLogEvent(EventType type, uint16_t eventId, const char* text) {
    if (g_source == nullptr) return;
    const char* strings[1] = {text};
    ReportEventA(g_source, WindowsTypeOf(type), 0, eventId, nullptr, 1, 0, strings, nullptr);
}
