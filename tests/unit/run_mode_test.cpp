/*
 * Checks how the argument text picks the run mode, and which startup and supervision log lines go
 * with each mode. The switch table runs through SelectRunMode row by row, and the log lines are
 * compared whole.
 */
#include <gtest/gtest.h>

#include "app/run_mode.h"

namespace {
struct Case {
    const char* argumentText;
    RunMode expected;
};

// A p right after a slash or a backslash gives the permanent monitor, in either case and wherever
// it stands, and wins over /b: the path row is permanent through its \Program. A b counts only
// after a forward slash.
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

TEST(SelectRunMode, LogLinesPerMode) {
    EXPECT_STREQ(StartupLogLine(RunMode::PermanentMonitor), "Permanent monitor request identified...");
    EXPECT_STREQ(StartupLogLine(RunMode::BackupMonitor), "Backup monitor request identified...");
    EXPECT_STREQ(StartupLogLine(RunMode::AutoServerStart), "Auto server start request identified...");
    EXPECT_STREQ(SupervisionLogLine(RunMode::PermanentMonitor),
                 "Autostart system for full server protection started...");
    EXPECT_STREQ(SupervisionLogLine(RunMode::BackupMonitor), "Backup close/restart system started...");
    EXPECT_STREQ(SupervisionLogLine(RunMode::AutoServerStart), "Autostarting the Velmora server...");
}
