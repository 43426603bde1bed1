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

// 1.1.0 named the server-start role in the session's namespace. A copy of it
// still running after an upgrade holds that name only, and must count as a
// second copy for a new one in its session, whichever starts first.
TEST(RoleName, TheServerStartRoleUnder1_1_0sNameToo) {
    const std::string legacy = LegacyRoleMutexName(Role::ServerStart);
    const std::string own = RoleMutexName(Role::ServerStart);
    EXPECT_EQ(legacy, "Local\\AUTOSTARTUP.ServerStart");
    // The same name past the namespace, or the old copy would never see a new one.
    EXPECT_EQ(legacy.substr(legacy.find('\\')), own.substr(own.find('\\')));
    EXPECT_EQ(LegacyRoleMutexName(Role::CrashWatch), nullptr);
}

// The claim from the new machine-wide name, then 1.1.0's: made only once the
// new one lets this copy run. A new copy that lost the new name never touches
// the old one, so two new copies starting at once never both give way.
TEST(RoleClaim, FromTheNewNameAndThe1_1_0Name) {
    const MutexAnswer kMade = {true, 0};
    const MutexAnswer kExists = {true, kErrorAlreadyExists};
    const MutexAnswer kDenied = {false, kErrorAccessDenied};
    const MutexAnswer kOutOfMemory = {false, 8};
    const MutexAnswer kNotMade = {false, 0};
    const struct {
        const char* situation;
        Role role;
        MutexAnswer own;
        bool legacyMade;
        MutexAnswer legacy;
        RoleClaim claim;
    } cases[] = {
        {"no copy anywhere", Role::ServerStart, kMade, true, kMade, RoleClaim::Run},
        {"a copy of 1.1.0 in this Windows session", Role::ServerStart, kMade, true, kExists, RoleClaim::SecondCopy},
        {"an elevated copy of 1.1.0 in this Windows session", Role::ServerStart, kMade, true, kDenied,
         RoleClaim::SecondCopy},
        {"a new copy in this Windows session", Role::ServerStart, kExists, false, kNotMade, RoleClaim::SecondCopy},
        {"a new copy in another session", Role::ServerStart, kDenied, false, kNotMade, RoleClaim::SecondCopy},
        {"the new name cannot be made, no old copy", Role::ServerStart, kOutOfMemory, true, kMade,
         RoleClaim::Run},
        {"the new name cannot be made, a copy of 1.1.0", Role::ServerStart, kOutOfMemory, true, kExists,
         RoleClaim::SecondCopy},
        {"the old name cannot be made", Role::ServerStart, kMade, true, kOutOfMemory, RoleClaim::Run},
        {"a crash watch: its name is unchanged", Role::CrashWatch, kMade, false, kNotMade, RoleClaim::Run},
        {"a second crash watch", Role::CrashWatch, kExists, false, kNotMade, RoleClaim::SecondCopy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(ClaimsLegacyName(c.role, c.own), c.legacyMade);
        // What the old name would have said is not heeded where it is not made.
        EXPECT_EQ(DecideRoleClaimFromNames(c.role, c.own, c.legacy), c.claim);
        if (!c.legacyMade) {
            EXPECT_EQ(DecideRoleClaimFromNames(c.role, c.own, kExists), c.claim);
            EXPECT_EQ(DecideRoleClaimFromNames(c.role, c.own, kDenied), c.claim);
        }
    }
}

// A backup monitor or an auto start runs when either name is held: a crash
// watch beside a copy of 1.1.0's backup monitor must not resume its restart.
TEST(RoleTaken, FromTheNewNameAndThe1_1_0Name) {
    const uint32_t kNotFound = 2;
    const MutexAnswer kHeld = {true, 0};
    const MutexAnswer kAbsent = {false, kNotFound};
    const MutexAnswer kDenied = {false, kErrorAccessDenied};
    const struct {
        const char* situation;
        Role role;
        MutexAnswer own;
        MutexAnswer legacy;
        bool taken;
    } cases[] = {
        {"no copy anywhere", Role::ServerStart, kAbsent, kAbsent, false},
        {"a new copy", Role::ServerStart, kHeld, kHeld, true},
        {"a new copy in another session", Role::ServerStart, kHeld, kAbsent, true},
        {"another user's elevated new copy", Role::ServerStart, kDenied, kAbsent, true},
        {"a copy of 1.1.0 in this Windows session", Role::ServerStart, kAbsent, kHeld, true},
        {"an elevated copy of 1.1.0 in this Windows session", Role::ServerStart, kAbsent, kDenied, true},
        {"a crash watch's name is its own", Role::CrashWatch, kAbsent, kHeld, false},
        {"a crash watch", Role::CrashWatch, kHeld, kAbsent, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRoleTakenAfterOpens(c.role, c.own, c.legacy), c.taken) << c.situation;
}
