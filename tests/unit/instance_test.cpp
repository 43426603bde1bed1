#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

// Two users' backup monitors or auto starts would start two servers: the
// server-start role is one for the whole machine. A crash watch in each
// session is wanted, so that role stays the session's.
TEST(RoleName, TheServerStartRoleIsSeenInEverySession) {
    const struct {
        Role role;
        const char* space;
        bool machineWide;
    } cases[] = {
        {Role::ServerStart, "Global\\", true},
        {Role::CrashWatch, "Local\\", false},
    };
    for (const auto& c : cases) {
        const std::string name = RoleMutexName(c.role);
        SCOPED_TRACE(name);
        EXPECT_EQ(name.rfind(c.space, 0), 0u);
        EXPECT_EQ(IsRoleMachineWide(c.role), c.machineWide);
        // Windows takes no backslash past the namespace, and at most MAX_PATH characters.
        EXPECT_EQ(name.find('\\'), std::strlen(c.space) - 1);
        EXPECT_LT(name.size(), 260u);
    }
    EXPECT_STRNE(RoleMutexName(Role::ServerStart), RoleMutexName(Role::CrashWatch));
}

// What a copy sees of the machine-wide name when another copy, in its own
// session or another, holds it. Everyone may wait on it, no one may create it
// anew (that asks for full access); one made without that descriptor denies
// other users even the wait.
TEST(RoleName, TheMachineWideRoleAcrossSessionsAndUsers) {
    const uint32_t kNotFound = 2;
    const struct {
        const char* situation;
        bool created;
        uint32_t createError;
        bool opened;
        uint32_t openError;
        RoleClaim claim;
        bool taken;
    } cases[] = {
        {"no copy anywhere", true, 0, false, kNotFound, RoleClaim::Run, false},
        {"this user's copy in another session", false, kErrorAccessDenied, true, 0, RoleClaim::SecondCopy,
         true},
        {"another user's copy in another session", false, kErrorAccessDenied, true, 0,
         RoleClaim::SecondCopy, true},
        {"another user's copy, made with default security", false, kErrorAccessDenied, false,
         kErrorAccessDenied, RoleClaim::SecondCopy, true},
        {"this user's copy, made with default security", true, kErrorAlreadyExists, true, 0,
         RoleClaim::SecondCopy, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(DecideRoleClaim(c.created, c.createError), c.claim);
        EXPECT_EQ(IsRoleTakenAfterOpen(c.opened, c.openError), c.taken);
    }
}
