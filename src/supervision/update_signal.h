// An installer about to replace the program asks every running copy, in every
// Windows session, to close for the update: the session's end, with the owed
// restart kept, rather than an operator's word that gives it up.
#pragma once

#include <cstddef>

// The installer makes this manual-reset event and sets it. Everyone may open
// it to wait on it and read who made it; only the system and administrators
// may set it, so a user's copy trusts it only as made by one of those or by
// its own user.
const char kUpdateEventName[] = "Global\\AUTOSTARTUP.Update";
const char kUpdateEventSecurity[] = "D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00120000;;;WD)";
// The same, owned by the Administrators, where the installer's token may give
// it that owner; every user's copy then trusts it.
const char kUpdateEventSecurityOwnedByAdministrators[] = "O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00120000;;;WD)";

// The SIDs an update event may be owned by besides this process's own user.
const char kLocalSystemSid[] = "S-1-5-18";
const char kAdministratorsSid[] = "S-1-5-32-544";

// Whether a set update event owned by ownerSid (a SID's text, "" when it could
// not be read) may close this copy: LocalSystem's, the Administrators', or one
// this user made: owned by this user (thisUserSid) or by the owner this
// process's own objects get (ownDefaultOwnerSid: the user on Windows, unless
// elevated; Wine gives its user's primary group). Either "" when unknown; SIDs
// compared in any ASCII case. Another user's event closes nothing: one user
// cannot end another's copies this way.
bool MayCloseForUpdate(const char* ownerSid, const char* thisUserSid, const char* ownDefaultOwnerSid);

// First thing on every tick, in every run mode: when the installer asks and
// may, the run ends as the session's end ends it (no server started, the owed
// restart recorded, its record kept), with its own line. True when it did.
bool CloseForUpdateIfAsked();

// Implemented by the Windows edge (and by the tests' fake):
// True when the update event is there and set; ownerSid then holds its
// owner's SID text ("" when that cannot be read or does not fit). False, and
// nothing else done, when there is no such event: the usual case, on every tick.
bool LookForUpdateRequest(char* ownerSid, size_t capacity);
// The owner this process's token gives the objects it makes, as a SID's text.
// False, out empty, when it cannot be read or does not fit.
bool ReadOwnDefaultOwnerSid(char* out, size_t capacity);
