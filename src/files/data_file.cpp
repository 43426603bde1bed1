// The data file's keys looked up in the bytes of one read, as the profile functions find them:
// the first section of a name, the first key of a name in it, names without regard to case,
// blanks around names and values dropped, lines ended by LF, CR or both, no comment syntax of
// its own (a ';' line never names a key of ours), and a NUL ends a name or a value.
#include "files/data_file.h"

#include <cstring>

#include "base/environment.h"
#include "base/text.h"
#include "files/log_messages.h"

namespace {

struct KeyRead {
    int section;  // index into kSectionsRead
    const char* key;
};
const char* const kSectionsRead[] = {kSectionFaxServerMain, kSectionAutoClose, kSectionServer};
const KeyRead kDataKeysRead[kDataKeyCount] = {
    {0, kKeyValidCloseDown}, {1, kKeyLastClose}, {1, kKeyLastCloseTime},
    {1, kKeyRestartPeriod},  {1, kKeyLastStart}, {1, kKeyLastStartDate}, {2, kKeyHwnd},
    {1, kKeyRestartDue},     {1, kKeyRestartDueHwnd},
};
const int kSectionCount = 3;
static_assert(sizeof kSectionsRead / sizeof kSectionsRead[0] == kSectionCount, "sections");

// The number GetPrivateProfileIntA takes is read into room for 30 characters.
const size_t kIntTextCapacity = 30;

enum Phase { kLineStart, kSectionName, kKeyName, kValueStart, kValue, kSkipLine };

const unsigned char kUtf8Mark[3] = {0xEF, 0xBB, 0xBF};

// The blanks the profile functions drop around names and values: white space
// and the old end-of-file mark.
bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A; }

// A digit's value, letters counting from 10; -1 for any other character.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The name held in scan (length characters) equals text, without regard to case.
bool NameIs(const DataFileScan& scan, uint32_t length, const char* text) {
    if (length != std::strlen(text)) return false;
    for (uint32_t i = 0; i < length; ++i)
        if (Upper(scan.name[i]) != Upper(text[i])) return false;
    return true;
}

void StartName(DataFileScan* scan, int phase) {
    scan->phase = phase;
    scan->nameCount = 0;
    scan->nameTrimmed = 0;
    scan->nameBracket = -1;
    scan->nameNul = false;
}

// A name ends at a NUL, else at its last non-blank character.
uint32_t NameLength(const DataFileScan& scan) {
    return scan.nameNul ? scan.nameCount : scan.nameTrimmed;
}

// One character of a section or key name; only the first few can matter.
void AddNameChar(DataFileScan* scan, char c) {
    // A section's name ends at its line's last ']', also one past a NUL.
    if (c == ']') scan->nameBracket = static_cast<int32_t>(NameLength(*scan));
    if (scan->nameNul) return;
    // Blanks before a section's name are no part of it either.
    if (scan->nameCount == 0 && IsBlank(static_cast<unsigned char>(c))) return;
    if (c == '\0') {
        scan->nameNul = true;
        return;
    }
    if (scan->nameCount < sizeof scan->name) scan->name[scan->nameCount] = c;
    ++scan->nameCount;
    if (!IsBlank(static_cast<unsigned char>(c))) scan->nameTrimmed = scan->nameCount;
}

void EndSectionLine(DataFileScan* scan) {
    // Without a ']' the line is no section header, and no key of ours either.
    if (scan->nameBracket < 0) return;
    // The name runs from '[' to the last ']', blanks around it dropped.
    const uint32_t length = static_cast<uint32_t>(scan->nameBracket);
    scan->section = -1;
    if (length > sizeof scan->name) return;
    for (int i = 0; i < kSectionCount; ++i) {
        if (!NameIs(*scan, length, kSectionsRead[i])) continue;
        // A later section of the same name is never searched.
        if (!scan->sectionSeen[i]) scan->section = i;
        scan->sectionSeen[i] = true;
        return;
    }
}

// The key of the current section the name just ended names, if not found before; -1 otherwise.
int KeyNamed(const DataFileScan& scan) {
    if (scan.section < 0) return -1;
    const uint32_t length = NameLength(scan);
    if (length > sizeof scan.name) return -1;
    for (int k = 0; k < kDataKeyCount; ++k) {
        if (kDataKeysRead[k].section != scan.section || !NameIs(scan, length, kDataKeysRead[k].key))
            continue;
        return scan.read->keys[k].found ? -1 : k;
    }
    return -1;
}

void BeginValue(DataFileScan* scan, int key, bool hasValue) {
    DataKeyValue& value = scan->read->keys[key];
    value.found = true;
    value.hasValue = hasValue;
    value.length = 0;
    value.last = '\0';
    scan->key = key;
    scan->valueCount = 0;
    scan->valueTrimmed = 0;
    scan->valueLastNonBlank = '\0';
    scan->valueLastChar = '\0';
    scan->valueNul = false;
}

void AddValueChar(DataFileScan* scan, char c) {
    if (scan->key < 0 || scan->valueNul) return;
    if (c == '\0') {
        scan->valueNul = true;
        return;
    }
    DataKeyValue& value = scan->read->keys[scan->key];
    if (scan->valueCount < kCapDataValueMax) value.text[scan->valueCount] = c;
    ++scan->valueCount;
    scan->valueLastChar = c;
    if (!IsBlank(static_cast<unsigned char>(c))) {
        scan->valueTrimmed = scan->valueCount;
        scan->valueLastNonBlank = c;
    }
}

void EndValue(DataFileScan* scan) {
    if (scan->key < 0) return;
    DataKeyValue& value = scan->read->keys[scan->key];
    // Blanks at the line's end go; those before a NUL stay.
    value.length = scan->valueNul ? scan->valueCount : scan->valueTrimmed;
    value.last = scan->valueNul ? scan->valueLastChar : scan->valueLastNonBlank;
    scan->key = -1;
}

void EndLine(DataFileScan* scan) {
    switch (scan->phase) {
    case kSectionName:
        EndSectionLine(scan);
        break;
    case kKeyName: {
        // A bare name is a key too: found, with no value.
        const int key = KeyNamed(*scan);
        if (key >= 0) BeginValue(scan, key, false);
        break;
    }
    case kValueStart:
    case kValue:
        EndValue(scan);
        break;
    }
    scan->key = -1;
    scan->phase = kLineStart;
}

void ScanChar(DataFileScan* scan, char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // CR ends a line as LF does, also alone inside one.
    if (c == '\n' || c == '\r') {
        EndLine(scan);
        return;
    }
    switch (scan->phase) {
    case kLineStart:
        if (IsBlank(u)) return;
        if (c == '[') {
            StartName(scan, kSectionName);
            return;
        }
        StartName(scan, kKeyName);
        if (c == '=') break;
        AddNameChar(scan, c);
        return;
    case kSectionName:
        AddNameChar(scan, c);
        return;
    case kKeyName:
        if (c != '=') {
            AddNameChar(scan, c);
            return;
        }
        break;
    case kValueStart:
        if (IsBlank(u)) return;
        scan->phase = kValue;
        AddValueChar(scan, c);
        return;
    case kValue:
        AddValueChar(scan, c);
        return;
    default:
        return;
    }
    // The '=' that ends a key's name.
    const int key = KeyNamed(*scan);
    if (key >= 0) BeginValue(scan, key, true);
    scan->phase = key >= 0 ? kValueStart : kSkipLine;
}

}  // namespace

void BeginDataFileScan(DataFileScan* scan, DataFileRead* into) {
    scan->read = into;
    scan->offset = 0;
    scan->markHeld = 0;
    scan->phase = kLineStart;
    scan->section = -1;
    for (bool& seen : scan->sectionSeen) seen = false;
    scan->key = -1;
    into->state = DataFileState::Readable;
    for (DataKeyValue& value : into->keys) {
        value.found = false;
        value.hasValue = false;
        value.length = 0;
        value.last = '\0';
    }
}

void ScanDataFileBytes(DataFileScan* scan, const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // A UTF-8 mark at the start of the file is no part of the first line;
        // the start of one that goes on otherwise is.
        if (scan->offset < sizeof kUtf8Mark) {
            if (scan->offset == scan->markHeld &&
                static_cast<unsigned char>(bytes[i]) == kUtf8Mark[scan->offset]) {
                ++scan->markHeld;
                ++scan->offset;
                continue;
            }
            for (uint32_t m = 0; m < scan->markHeld; ++m) ScanChar(scan, static_cast<char>(kUtf8Mark[m]));
            scan->markHeld = 0;
            scan->offset = sizeof kUtf8Mark;
        }
        ScanChar(scan, bytes[i]);
    }
}

void EndDataFileScan(DataFileScan* scan) {
    if (scan->markHeld < sizeof kUtf8Mark)
        for (uint32_t m = 0; m < scan->markHeld; ++m) ScanChar(scan, static_cast<char>(kUtf8Mark[m]));
    scan->markHeld = 0;
    EndLine(scan);
}

DataFileState DataFileStateAfterError(uint32_t error) {
    if (error == kErrorFileNotFound || error == kErrorPathNotFound) return DataFileState::Missing;
    return DataFileState::Busy;
}

DataFileState DataFileStateAfterWholeRead(uint64_t bytes) {
    return bytes == 0 ? DataFileState::Empty : DataFileState::Readable;
}

namespace {
const DataKeyValue* FindKey(const DataFileRead& read, const char* section, const char* key) {
    if (read.state != DataFileState::Readable) return nullptr;
    for (int k = 0; k < kDataKeyCount; ++k) {
        if (std::strcmp(kSectionsRead[kDataKeysRead[k].section], section) == 0 &&
            std::strcmp(kDataKeysRead[k].key, key) == 0)
            return read.keys[k].found && read.keys[k].hasValue ? &read.keys[k] : nullptr;
    }
    return nullptr;
}

// The value cut as the profile functions cut it. A value in matching quotes
// loses them; when its text without the opening quote is just as long as the
// capacity, the cut takes the closing quote and one more character, as the
// platform does.
void CopyValue(const DataKeyValue& value, char* out, size_t capacity) {
    const char* text = value.text;
    size_t length = value.length;
    const bool quoted = length >= 2 && (text[0] == '"' || text[0] == '\'') && value.last == text[0];
    if (quoted) {
        ++text;
        --length;
    }
    size_t n = length < capacity - 1 ? length : capacity - 1;
    if (n > kCapDataValueMax - (quoted ? 1 : 0)) n = kCapDataValueMax - (quoted ? 1 : 0);
    std::memcpy(out, text, n);
    if (quoted && capacity >= length && n > 0) --n;
    out[n] = '\0';
}
}  // namespace

void ReadDataString(const DataFileRead& read, const char* section, const char* key,
                    const char* defaultText, char* out, size_t capacity) {
    if (capacity == 0) return;
    const DataKeyValue* value = FindKey(read, section, key);
    if (value == nullptr) {
        CopyText(out, capacity, defaultText);
        return;
    }
    CopyValue(*value, out, capacity);
}

int32_t ReadDataInt(const DataFileRead& read, const char* section, const char* key,
                    int32_t defaultValue) {
    char text[kIntTextCapacity];
    ReadDataString(read, section, key, "", text, sizeof text);
    if (text[0] == '\0') return defaultValue;
    // Control characters and blanks first, one sign, a lower-case 0b, 0o or
    // 0x for binary, octal or hexadecimal, then digits; the number wraps at
    // 32 bits, as the platform's conversion does.
    const char* p = text;
    while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t base = 10;
    if (p[0] == '0' && (p[1] == 'b' || p[1] == 'o' || p[1] == 'x')) {
        base = p[1] == 'b' ? 2 : p[1] == 'o' ? 8 : 16;
        p += 2;
    }
    uint32_t value = 0;
    for (int digit; (digit = DigitValue(*p)) >= 0 && static_cast<uint32_t>(digit) < base; ++p)
        value = value * base + static_cast<uint32_t>(digit);
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

bool NoteDataFileRead(BusyWatch* watch, bool busy, uint32_t nowMs) {
    if (!busy) {
        *watch = BusyWatch{false, 0, 0, false};
        return false;
    }
    // A busy read long after the last one (no read was needed meanwhile) begins a new spell.
    if (!watch->busy || nowMs - watch->last > kBusyReadGapMs) *watch = BusyWatch{true, nowMs, nowMs, false};
    watch->last = nowMs;
    if (watch->reported || nowMs - watch->since < kBusyReportMs) return false;
    watch->reported = true;
    return true;
}

bool NoteEmptyRead(BusyWatch* watch, bool empty, uint32_t nowMs) {
    if (!empty) {
        *watch = BusyWatch{false, 0, 0, false};
        return false;
    }
    if (!watch->busy || nowMs - watch->last > kBusyReadGapMs) *watch = BusyWatch{true, nowMs, nowMs, false};
    watch->last = nowMs;
    return nowMs - watch->since >= kEmptyIsEmptyMs;
}

namespace {
BusyWatch g_busyWatch = {false, 0, 0, false};
BusyWatch g_emptyWatch = {false, 0, 0, false};
}  // namespace

bool ReadDataFileToDecide(DataFileRead* read) {
    const uint32_t nowMs = ReadTickCountMs();
    DataFileState state = ReadDataFile(read);
    const bool empty = state == DataFileState::Empty;
    // Empty long enough: a file without keys, every one read as its default.
    if (NoteEmptyRead(&g_emptyWatch, empty, nowMs)) state = DataFileState::Readable;
    else if (empty) state = DataFileState::Busy;
    read->state = state;
    const bool busy = state == DataFileState::Busy;
    if (NoteDataFileRead(&g_busyWatch, busy, nowMs)) WriteRestartLog(LogMessage::DataFileUnreadable);
    return !busy;
}

void ResetDataFileReads() {
    g_busyWatch = BusyWatch{false, 0, 0, false};
    g_emptyWatch = BusyWatch{false, 0, 0, false};
}
