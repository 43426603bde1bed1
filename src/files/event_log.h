// Windows' Application event log, as the program reports to it: the Windows
// edge is event_log_win.cpp. The source is registered once at start-up and
// deregistered at the end; a source that cannot be registered, or a report that
// fails (no event log service, no rights), costs that event only.
#pragma once

#include <cstdint>

enum class EventType { Information, Warning, Error };

void OpenEventSource();
void CloseEventSource();

// Reports one event whose one insertion string is the text.
void ReportLogEvent(EventType type, uint16_t eventId, const char* text);
