// The role's mutex, named and read as Windows answers across elevation and sessions.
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
