/*
 * Checks the layout and length limit of a restart log line, and the step a writer takes after
 * trying to lock the log. The layout tests share one helper that formats into a guarded buffer;
 * the lock test feeds a table of outcomes to NextLockStep and touches no file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/restart_log.h"

namespace {
const LocalTime kMarchFirst = {2006, 3, 1, 0, 5, 3, 3};

std::string Format(const LocalTime& t, const std::string& message, size_t* length = nullptr) {
    // The formatter is told of kLogLineCapacity bytes only; the 16 beyond keep their 'Z' unless it
    // writes too far.
    char buffer[kLogLineCapacity + 16];
    std::memset(buffer, 'Z', sizeof buffer);
    size_t n = FormatLogLine(t, message.c_str(), buffer, kLogLineCapacity);
    if (length) *length = n;
    // Nothing past the line buffer may be touched.
    for (size_t i = kLogLineCapacity; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'Z');
    return std::string(buffer, n);
}
}  // namespace

TEST(LogLine, EveryFieldZeroPadded) {
    EXPECT_EQ(Format(kMarchFirst, "Autostart is now closing down..."),
              "2006/03/01  00:05:03 Autostart is now closing down...\r\n");
    EXPECT_EQ(Format({812, 12, 31, 23, 59, 59, 0}, "x"), "0812/12/31  23:59:59 x\r\n");
}

TEST(LogLine, LengthLimits) {
    // Date 10, two spaces, time 8, one space and CR LF make 23, so the message starts at offset 21
    // and 1000 characters give 1023.
    EXPECT_EQ(Format(kMarchFirst, "").size(), 23u);
    EXPECT_EQ(Format(kMarchFirst, std::string(1000, 'm')).size(), 1023u);

    // A longer message is cut to 1000 characters and the line still ends in CR LF.
    size_t length = 0;
    std::string line = Format(kMarchFirst, std::string(5000, 'm'), &length);
    EXPECT_EQ(length, 1023u);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_EQ(line.substr(21, 1000), std::string(1000, 'm'));
}

TEST(LogLock, WaitsOnlyForAnotherWriter) {
    const uint32_t kNotSupported = 50, kInvalidFunction = 1;
    // Attempts count from 1: a lock violation is retried up to attempt kLockAttempts - 1, and on
    // kLockAttempts the line is dropped.
    const struct {
        bool locked;
        uint32_t error;
        int attempt;
        LockStep step;
    } cases[] = {
        {true, 0, 1, LockStep::AppendLocked},
        {true, 0, kLockAttempts, LockStep::AppendLocked},
        {false, kErrorLockViolation, 1, LockStep::Retry},
        {false, kErrorLockViolation, kLockAttempts - 1, LockStep::Retry},
        {false, kErrorLockViolation, kLockAttempts, LockStep::Drop},
        // A file system or share that cannot lock: the line goes in at once.
        {false, kNotSupported, 1, LockStep::AppendUnlocked},
        {false, kInvalidFunction, 1, LockStep::AppendUnlocked},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextLockStep(c.locked, c.error, c.attempt), c.step)
            << c.locked << " " << c.error << " " << c.attempt;
}
