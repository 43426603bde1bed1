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
