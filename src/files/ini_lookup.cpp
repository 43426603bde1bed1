// The lookup: one character at a time, so a file of any length and any line
// length is read in a fixed amount of memory. Each line passes through phases:
//
//   kLineStart    blanks before its first character are skipped; '[' opens a
//                 section name, '=' ends an empty key name, anything else
//                 begins a key name;
//   kSectionName  the rest of the line; the section's name is what stands
//                 before its last ']', blanks around it dropped; a line with
//                 no ']' changes nothing;
//   kKeyName      up to the first '='; blanks around the name dropped; a line
//                 that ends first holds a bare name, found with no value;
//   kValueStart   blanks after the '=' skipped;
//   kValue        the rest of the line, blanks at its end dropped;
//   kSkipLine     the rest of a line whose key is none of ours.
//
// A name is kept only as far as it can match one of ours; a value up to the
// largest capacity it is read with, with its whole length and last character,
// which is all that a cut and the quotes need of the rest.
#include "files/ini_lookup.h"

#include <cstring>

#include "base/text.h"
#include "files/ini_edit.h"

namespace {

// The sections read, by their index in kSectionsRead.
enum SectionRead { kFaxServerMain, kAutoClose, kServer, kSectionCount };
const char* const kSectionsRead[kSectionCount] = {kSectionFaxServerMain, kSectionAutoClose, kSectionServer};

struct KeyRead {
    int section;  // a SectionRead
    const char* key;
};
const KeyRead kDataKeysRead[kDataKeyCount] = {
    {kFaxServerMain, kKeyValidCloseDown}, {kAutoClose, kKeyLastClose},      {kAutoClose, kKeyLastCloseTime},
    {kAutoClose, kKeyRestartPeriod},      {kAutoClose, kKeyLastStart},      {kAutoClose, kKeyLastStartDate},
    {kServer, kKeyHwnd},                  {kAutoClose, kKeyRestartDue},     {kAutoClose, kKeyRestartDueHwnd},
    {kAutoClose, kKeyRestartDueUtc},      {kAutoClose, kKeyRestartDueBy},
};


enum Phase { kLineStart, kSectionName, kKeyName, kValueStart, kValue, kSkipLine };

const unsigned char kUtf8Mark[3] = {0xEF, 0xBB, 0xBF};

// Where the scan stands between two chunks.
struct DataFileScan {
    DataFileRead* read;
    uint32_t offset;    // bytes seen so far, counted only while a mark may begin the file
    uint32_t markHeld;  // bytes of a UTF-8 mark seen at the start
    int phase;
    int section;     // index of the section being read, -1 for one of no interest
    bool sectionSeen[kSectionCount];
    // The section or key name of the current line, as far as it can match.
    char name[16];
    uint32_t nameCount, nameTrimmed;  // characters before a NUL, and to the last non-blank
    int32_t nameBracket;  // the name's length at the last ']' of a section line; -1: none yet
    bool nameNul;
    // The key whose value the current line holds, -1 for none.
    int key;
    uint32_t valueCount, valueTrimmed;
    char valueLastNonBlank, valueLastChar;
    bool valueNul;
};

// The blanks the profile functions drop around names and values: white space
// and the old end-of-file mark.
bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A; }

// The name held in scan (length characters) equals text, without regard to case.
bool NameIs(const DataFileScan& scan, uint32_t length, const char* text) {
    if (length != std::strlen(text)) return false;
    for (uint32_t i = 0; i < length; ++i)
        if (UpperAscii(scan.name[i]) != UpperAscii(text[i])) return false;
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

void BeginScan(DataFileScan* scan, DataFileRead* into) {
    scan->read = into;
    scan->offset = 0;
    scan->markHeld = 0;
    scan->phase = kLineStart;
    scan->section = -1;
    for (bool& seen : scan->sectionSeen) seen = false;
    scan->key = -1;
    into->state = DataFileState::Readable;
    into->size = 0;
    into->digest = kDigestOfNothing;
    for (DataKeyValue& value : into->keys) {
        value.found = false;
        value.hasValue = false;
        value.length = 0;
        value.last = '\0';
    }
}

void ScanBytes(DataFileScan* scan, const char* bytes, size_t count) {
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

void EndScan(DataFileScan* scan) {
    if (scan->markHeld < sizeof kUtf8Mark)
        for (uint32_t m = 0; m < scan->markHeld; ++m) ScanChar(scan, static_cast<char>(kUtf8Mark[m]));
    scan->markHeld = 0;
    EndLine(scan);
}


const size_t kReadChunk = 4096;
}  // namespace

bool LookUpDataKeys(ReadDataChunk read, void* source, DataFileRead* into, uint64_t* bytes) {
    DataFileScan scan;
    BeginScan(&scan, into);
    *bytes = 0;
    char chunk[kReadChunk];
    for (;;) {
        size_t got = 0;
        if (!read(source, chunk, sizeof chunk, &got)) {
            FindNoDataKeys(into);
            return false;
        }
        if (got == 0) break;
        *bytes += got;
        into->size += got;
        into->digest = DigestBytes(into->digest, chunk, got);
        ScanBytes(&scan, chunk, got);
    }
    EndScan(&scan);
    return true;
}

void FindNoDataKeys(DataFileRead* into) {
    DataFileScan scan;
    BeginScan(&scan, into);
}

int DataKeyIndexOf(const char* section, const char* key) {
    for (int k = 0; k < kDataKeyCount; ++k)
        if (std::strcmp(kSectionsRead[kDataKeysRead[k].section], section) == 0 &&
            std::strcmp(kDataKeysRead[k].key, key) == 0)
            return k;
    return -1;
}
