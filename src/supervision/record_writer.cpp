// The owed record's writer: its key's text, and who may take the record up.
#include "supervision/record_writer.h"

#include <cstring>

#include "base/format.h"
#include "base/text.h"

namespace {
const size_t kSessionDigitsMax = 10;  // 4294967295

// "S-", then the revision, the authority (decimal, or hex from 2^32 on) and
// the sub-authorities, dash-separated.
bool IsSidText(const char* text, size_t length) {
    if (length < 3 || UpperAscii(text[0]) != 'S' || text[1] != '-') return false;
    for (size_t i = 2; i < length; ++i) {
        const char c = UpperAscii(text[i]);
        const bool digit = c >= '0' && c <= '9';
        const bool hex = (c >= 'A' && c <= 'F') || c == 'X';
        if (!digit && !hex && c != '-') return false;
    }
    return true;
}

bool SameSid(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (UpperAscii(*a) != UpperAscii(*b)) return false;
    return *a == *b;
}
}  // namespace

bool FormatRecordWriter(const char* userSid, uint32_t session, char* out, size_t capacity) {
    if (capacity == 0) return false;
    out[0] = '\0';
    if (!IsSidText(userSid, std::strlen(userSid))) return false;
    // Digit by digit: the formatter is meant for signed numbers only.
    char digits[kSessionDigitsMax + 1];
    size_t start = kSessionDigitsMax;
    digits[start] = '\0';
    do {
        digits[--start] = static_cast<char>('0' + session % 10u);
        session /= 10u;
    } while (session != 0u);
    if (FormatText(out, capacity, "%s:%s", userSid, digits + start)) return true;
    out[0] = '\0';
    return false;
}

bool ParseRecordWriter(const char* text, RecordWriter* writer) {
    size_t colon = 0;
    while (text[colon] != '\0' && text[colon] != ':') ++colon;
    if (text[colon] != ':' || colon >= sizeof writer->userSid || !IsSidText(text, colon)) return false;
    const char* digits = text + colon + 1;
    uint64_t session = 0;
    size_t count = 0;
    for (; digits[count] >= '0' && digits[count] <= '9'; ++count) {
        if (count == kSessionDigitsMax) return false;
        session = session * 10u + static_cast<uint64_t>(digits[count] - '0');
    }
    if (count == 0 || digits[count] != '\0' || session > UINT32_MAX) return false;
    for (size_t i = 0; i < colon; ++i) writer->userSid[i] = text[i];
    writer->userSid[colon] = '\0';
    writer->session = static_cast<uint32_t>(session);
    return true;
}

bool MayResumeRecord(const char* recordedBy, const char* thisUserSid) {
    RecordWriter writer;
    // A record from before writers were named (1.1.0) is anyone's, as it was
    // then. So is one whose writer cannot be read: no copy of ours wrote that,
    // it names no user to leave it to, and a restart left to no one is lost;
    // the machine-wide server-start role still keeps a second one out.
    if (!ParseRecordWriter(recordedBy, &writer)) return true;
    // Not knowing who we are, we cannot tell the record is another's: for the
    // same reason, it is taken up.
    if (!IsSidText(thisUserSid, std::strlen(thisUserSid))) return true;
    return SameSid(writer.userSid, thisUserSid);
}
