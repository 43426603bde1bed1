// One instance per role: the role's named mutex, and what creating or opening
// it says about other copies.
#pragma once

#include <cstdint>

#include "supervision/run_mode.h"

const uint32_t kErrorAccessDenied = 5;
const uint32_t kErrorAlreadyExists = 183;

// The name of the role's mutex. The server-start role's is seen in every
// session: two users' backup monitors or auto starts would start two servers.
// A crash watch per session is wanted, so its name is the session's own.
const char* RoleMutexName(Role role);
// True for a role whose name is seen in every session: its mutex must let
// every user's copy open it.
bool IsRoleMachineWide(Role role);
// The name 1.1.0 gave the role, where it differs: that release named the
// server-start role in the session's namespace, and a copy of it still
// running after an upgrade holds the role there. Null for the crash watch,
// whose name has not changed.
const char* LegacyRoleMutexName(Role role);

enum class RoleClaim { Run, SecondCopy };

// gotMutex: the create call returned a handle; lastError: the error code right after it.
RoleClaim DecideRoleClaim(bool gotMutex, uint32_t lastError);

// Whether a role is taken, from opening its mutex: a mutex that exists but
// may not be opened (an elevated copy's, another user's) is taken too.
bool IsRoleTakenAfterOpen(bool gotMutex, uint32_t lastError);

// What creating or opening one of a role's mutexes came to.
struct MutexAnswer {
    bool gotMutex;
    uint32_t lastError;
};

// True when the role's 1.1.0 name is to be made as well, once its own name
// has been: only for a role with such a name, and only when the own name
// lets this copy run, so that two new copies starting at once never both
// give way, each to the other's old name. Made, it also keeps a copy of
// 1.1.0 started later in this Windows session from running beside this one.
bool ClaimsLegacyName(Role role, MutexAnswer own);

// The claim from the role's own name and its 1.1.0 name: either held means a
// second copy. legacy counts only where ClaimsLegacyName asked for it.
RoleClaim DecideRoleClaimFromNames(Role role, MutexAnswer own, MutexAnswer legacy);

// Whether a role is taken, from opening its own name and its 1.1.0 name:
// taken when either is. legacy counts only for a role with such a name.
bool IsRoleTakenAfterOpens(Role role, MutexAnswer own, MutexAnswer legacy);
