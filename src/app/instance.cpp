// The role's mutex, read as Windows answers across elevation.
#include "app/instance.h"

RoleClaim DecideRoleClaim(bool gotMutex, uint32_t lastError) {
    if (gotMutex) return lastError == kErrorAlreadyExists ? RoleClaim::SecondCopy : RoleClaim::Run;
    // An elevated copy's mutex denies a copy that is not elevated: it exists,
    // so the role is taken. Any other failure leaves nothing to go by: run alone.
    return lastError == kErrorAccessDenied ? RoleClaim::SecondCopy : RoleClaim::Run;
}

bool IsRoleTakenAfterOpen(bool gotMutex, uint32_t lastError) {
    return gotMutex || lastError == kErrorAccessDenied;
}
