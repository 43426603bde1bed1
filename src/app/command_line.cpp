// The command line: the argument text after the program's name, and a
// case-sensitive search of it for the switches, permanent ones first.
#include "app/command_line.h"

#include <cstring>

namespace {

struct ModeSwitches {
    RunMode mode;
    const char* switches[5];
};

// Searched in this order, so a permanent switch wins wherever it stands.
const ModeSwitches kSwitchTable[] = {
    {RunMode::PermanentMonitor, {"/P", "/p", "\\P", "\\p", nullptr}},
    {RunMode::BackupMonitor, {"/B", "/b", nullptr}},
};

struct ModeTexts {
    RunMode mode;
    LogMessage startupLine;
    LogMessage supervisionLine;
};

const ModeTexts kModeTexts[] = {
    {RunMode::PermanentMonitor, LogMessage::PermanentMonitorRequest, LogMessage::PermanentMonitorStarted},
    {RunMode::BackupMonitor, LogMessage::BackupMonitorRequest, LogMessage::BackupMonitorStarted},
    {RunMode::AutoServerStart, LogMessage::AutoStartRequest, LogMessage::AutoStartStarted},
};

const ModeTexts& TextsOf(RunMode mode) {
    for (const ModeTexts& texts : kModeTexts)
        if (texts.mode == mode) return texts;
    return kModeTexts[2];
}

}  // namespace

const char* ArgumentTextOf(const char* commandLine) {
    if (commandLine == nullptr) return "";
    // Bytes compare unsigned: a letter of a code page's upper half belongs to the name.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(commandLine);
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p > ' ') ++p;
    }
    while (*p != '\0' && *p <= ' ') ++p;
    return reinterpret_cast<const char*>(p);
}

RunMode SelectRunMode(const char* argumentText) {
    if (argumentText == nullptr) return RunMode::AutoServerStart;
    for (const ModeSwitches& entry : kSwitchTable)
        for (const char* const* s = entry.switches; *s != nullptr; ++s)
            if (std::strstr(argumentText, *s) != nullptr) return entry.mode;
    return RunMode::AutoServerStart;
}

LogMessage StartupLogLine(RunMode mode) { return TextsOf(mode).startupLine; }
LogMessage SupervisionLogLine(RunMode mode) { return TextsOf(mode).supervisionLine; }
