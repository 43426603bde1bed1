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

enum class RoleClaim { Run, SecondCopy };

// gotMutex: the create call returned a handle; lastError: the error code right after it.
RoleClaim DecideRoleClaim(bool gotMutex, uint32_t lastError);

// Whether a role is taken, from opening its mutex: a mutex that exists but
// may not be opened (an elevated copy's, another user's) is taken too.
bool IsRoleTakenAfterOpen(bool gotMutex, uint32_t lastError);
