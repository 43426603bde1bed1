// One instance per role: what creating the role's named mutex says about other copies.
#pragma once

#include <cstdint>

const uint32_t kErrorAccessDenied = 5;
const uint32_t kErrorAlreadyExists = 183;

enum class RoleClaim { Run, SecondCopy };

// gotMutex: the create call returned a handle; lastError: the error code right after it.
RoleClaim DecideRoleClaim(bool gotMutex, uint32_t lastError);

// Whether a role is taken, from opening its mutex: a mutex that exists but
// may not be opened (an elevated copy's) is taken too.
bool IsRoleTakenAfterOpen(bool gotMutex, uint32_t lastError);
