// The role's mutexes, named and read as Windows answers across elevation and
// sessions, and beside a copy of 1.1.0 still running after an upgrade.
#include "app/instance.h"

const char* RoleMutexName(Role role) {
    switch (role) {
    case Role::CrashWatch:
        return "Local\\AUTOSTARTUP.CrashWatch";
    case Role::ServerStart:
        break;
    }
    return "Global\\AUTOSTARTUP.ServerStart";
}

bool IsRoleMachineWide(Role role) { return role == Role::ServerStart; }

const char* LegacyRoleMutexName(Role role) {
    return role == Role::ServerStart ? "Local\\AUTOSTARTUP.ServerStart" : nullptr;
}

RoleClaim DecideRoleClaim(bool gotMutex, uint32_t lastError) {
    if (gotMutex) return lastError == kErrorAlreadyExists ? RoleClaim::SecondCopy : RoleClaim::Run;
    // An elevated copy's mutex denies a copy that is not elevated, and another
    // user's lets it wait on the mutex but not create it anew: it exists, so
    // the role is taken. Any other failure leaves nothing to go by: run alone.
    return lastError == kErrorAccessDenied ? RoleClaim::SecondCopy : RoleClaim::Run;
}

bool IsRoleTakenAfterOpen(bool gotMutex, uint32_t lastError) {
    return gotMutex || lastError == kErrorAccessDenied;
}

bool ClaimsLegacyName(Role role, MutexAnswer own) {
    return LegacyRoleMutexName(role) != nullptr &&
           DecideRoleClaim(own.gotMutex, own.lastError) == RoleClaim::Run;
}

RoleClaim DecideRoleClaimFromNames(Role role, MutexAnswer own, MutexAnswer legacy) {
    // An older copy made its name with default security: one elevated denies
    // this copy as the new name would, and counts as held the same way.
    if (!ClaimsLegacyName(role, own)) return DecideRoleClaim(own.gotMutex, own.lastError);
    return DecideRoleClaim(legacy.gotMutex, legacy.lastError);
}

bool IsRoleTakenAfterOpens(Role role, MutexAnswer own, MutexAnswer legacy) {
    if (IsRoleTakenAfterOpen(own.gotMutex, own.lastError)) return true;
    return LegacyRoleMutexName(role) != nullptr && IsRoleTakenAfterOpen(legacy.gotMutex, legacy.lastError);
}
