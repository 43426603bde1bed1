#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {
struct Case {
    const char* argumentText;
    RunMode expected;
};

const Case kCases[] = {
    {"", RunMode::AutoServerStart},
    {"/b", RunMode::BackupMonitor},
    {"/B", RunMode::BackupMonitor},
    {"\\b", RunMode::AutoServerStart},
    {"-b", RunMode::AutoServerStart},
    {"/x", RunMode::AutoServerStart},
    {"/B /P", RunMode::PermanentMonitor},
    {"/P /B", RunMode::PermanentMonitor},
    {"/b /p", RunMode::PermanentMonitor},
    {"/backup", RunMode::BackupMonitor},
    {"/Permanent", RunMode::PermanentMonitor},
    {"\\p", RunMode::PermanentMonitor},
    {"C:\\Program Files\\Fax\\log.txt /b", RunMode::PermanentMonitor},
    {"\"C:\\FAX\\data file\" -x", RunMode::AutoServerStart},
    {"/-P", RunMode::AutoServerStart},
};
}  // namespace

TEST(SelectRunMode, SwitchTable) {
    for (const Case& c : kCases)
        EXPECT_EQ(SelectRunMode(c.argumentText), c.expected) << "argument text: " << c.argumentText;
}

// The program's name is never searched for switches; what follows it is.
TEST(ArgumentTextOf, ProgramNameRule) {
    const struct {
        const char* commandLine;
        const char* argumentText;
    } cases[] = {
        {"\"C:\\FAX\\autostartup.exe\" /B", "/B"},
        {"\"C:\\FAX\\autostartup.exe\"/B", "/B"},                     // no blank after the quote
        {"\"C:\\Program Files\\autostartup.exe\"", ""},             // quoted path with a blank
        {"C:\\FAX\\autostartup.exe /b", "/b"},
        {"C:\\Program Files\\autostartup.exe /b", "Files\\autostartup.exe /b"},  // unquoted, blank in the path
        {"C:\\Daten\\B\xFCrosoft\\Programme\\autostartup.exe /B", "/B"},      // upper-half letter in the name
        {"autostartup.exe\t\t /P", "/P"},                                // tabs after the name
        {"autostartup.exe\x01\x1F/P", "/P"},                             // control characters end the name
        {"\"", ""},                                                      // a lone quote
        {"\"C:\\FAX\\auto\"startup.exe\" /B", "startup.exe\" /B"},    // the name ends at the second quote
        {"", ""},
        {"autostartup.exe", ""},
        {"  /P", "/P"},                                                   // an empty name
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ArgumentTextOf(c.commandLine), c.argumentText) << "command line: " << c.commandLine;
    EXPECT_STREQ(ArgumentTextOf(nullptr), "");
}
