// Whether a close for an update may be believed, and the close itself.
#include "supervision/update_signal.h"

#include "base/text.h"
#include "files/data_file.h"
#include "supervision/record_writer.h"
#include "supervision/scheduled_restart.h"
#include "supervision/session.h"

namespace {
bool SameSid(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (UpperAscii(*a) != UpperAscii(*b)) return false;
    return *a == *b;
}
}  // namespace

bool MayCloseForUpdate(const char* ownerSid, const char* thisUserSid, const char* ownDefaultOwnerSid) {
    if (ownerSid[0] == '\0') return false;
    if (SameSid(ownerSid, kLocalSystemSid) || SameSid(ownerSid, kAdministratorsSid)) return true;
    // Not knowing who we are, no user's event is ours.
    return (thisUserSid[0] != '\0' && SameSid(ownerSid, thisUserSid)) ||
           (ownDefaultOwnerSid[0] != '\0' && SameSid(ownerSid, ownDefaultOwnerSid));
}

bool CloseForUpdateIfAsked() {
    char owner[kCapRestartDueBy];
    if (!LookForUpdateRequest(owner, sizeof owner)) return false;
    char self[kCapRestartDueBy];
    if (!ReadThisUserSid(self, sizeof self)) self[0] = '\0';
    char selfAsOwner[kCapRestartDueBy];
    if (!ReadOwnDefaultOwnerSid(selfAsOwner, sizeof selfAsOwner)) selfAsOwner[0] = '\0';
    if (!MayCloseForUpdate(owner, self, selfAsOwner)) return false;
    // As Windows' end of the session: nothing started from here on, the owed
    // restart's record written if it is not yet, and left for the copy that
    // starts after the update.
    OnSessionEnding();
    RecordOwedRestartBeforeSessionEnds();
    OnSessionEnded(SessionEndCause::Update);
    return true;
}
