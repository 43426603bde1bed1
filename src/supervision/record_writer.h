// Who recorded an owed restart (the user and the Windows session of the
// backup monitor that wrote the record), and whose copies may take it up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/data_file.h"

// A writer as the record's RESTARTDUEBY key names it: "<user SID>:<session>",
// e.g. "S-1-5-21-1004336348-1177238915-682003330-1001:2".
struct RecordWriter {
    char userSid[kCapRestartDueBy];
    uint32_t session;
};

// The key's text for a writer. False, out empty, when userSid is not a SID's
// text or the whole does not fit: a cut SID would name another user.
bool FormatRecordWriter(const char* userSid, uint32_t session, char* out, size_t capacity);

// The writer a key's text names. False for text not as FormatRecordWriter
// writes it: empty, no colon, no SID's text before it, no decimal session of
// 32 bits after it.
bool ParseRecordWriter(const char* text, RecordWriter* writer);

// Whether this user's copy may take up a record whose writer recordedBy names
// (the key's text, "" when absent): the same user's may, whatever its session
// (SIDs compared in any ASCII case), another user's may not. Only the taking
// up: another user's record still holds back a launch beside it. thisUserSid
// "" when it could not be read.
bool MayResumeRecord(const char* recordedBy, const char* thisUserSid);

// Implemented by the Windows edge (and by the tests' fake):
// The user this process runs as, as a SID's text. False, out empty, when the
// process's token cannot be read or the text does not fit.
bool ReadThisUserSid(char* out, size_t capacity);
// The Windows session this process runs in; 0 when it cannot be asked.
uint32_t ReadThisSessionId();
