#include <gtest/gtest.h>

#include "app/instance.h"

// An elevated first copy's mutex denies a second copy that is not elevated:
// that is a copy already running, not a reason to run alone.
TEST(RoleClaim, FromTheMutexAndTheLastError) {
    const uint32_t kNoError = 0, kInvalidName = 123, kOutOfMemory = 8;
    const struct {
        bool gotMutex;
        uint32_t error;
        RoleClaim claim;
    } cases[] = {
        {true, kNoError, RoleClaim::Run},
        {true, kErrorAlreadyExists, RoleClaim::SecondCopy},
        {false, kErrorAccessDenied, RoleClaim::SecondCopy},
        {false, kInvalidName, RoleClaim::Run},
        {false, kOutOfMemory, RoleClaim::Run},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideRoleClaim(c.gotMutex, c.error), c.claim) << c.gotMutex << " " << c.error;
}

// Whether a backup monitor runs, from opening its role's mutex: an elevated
// copy's mutex that cannot be opened still says one runs.
TEST(RoleTaken, FromTheOpenAndTheLastError) {
    const uint32_t kNotFound = 2, kInvalidName = 123;
    const struct {
        bool gotMutex;
        uint32_t error;
        bool taken;
    } cases[] = {
        {true, 0, true},
        {false, kNotFound, false},
        {false, kErrorAccessDenied, true},
        {false, kInvalidName, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRoleTakenAfterOpen(c.gotMutex, c.error), c.taken) << c.gotMutex << " " << c.error;
}
