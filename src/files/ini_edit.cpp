// Edits made in place in the output buffer, one key at a time, each over the
// lines as they stand after the one before.
#include "files/ini_edit.h"

#include <cstring>

#include "base/text.h"

uint64_t DigestBytes(uint64_t digest, const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        digest ^= static_cast<unsigned char>(bytes[i]);
        digest *= 1099511628211ull;
    }
    return digest;
}

namespace {

// The blanks the profile functions drop around names and values.
bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A; }

const unsigned char kUtf8Mark[3] = {0xEF, 0xBB, 0xBF};

// One line: its text from `begin` to `end`, its line end up to `next`.
struct Line {
    size_t begin, end, next;
};

struct Text {
    char* bytes;
    size_t size;
};

// The line that starts at `at`. CR and LF each end a line; CR LF is one end.
Line LineAt(const Text& t, size_t at) {
    Line line = {at, at, at};
    while (line.end < t.size && t.bytes[line.end] != '\r' && t.bytes[line.end] != '\n') ++line.end;
    line.next = line.end;
    if (line.next < t.size) {
        const bool crlf = t.bytes[line.next] == '\r' && line.next + 1 < t.size && t.bytes[line.next + 1] == '\n';
        line.next += crlf ? 2 : 1;
    }
    return line;
}

size_t FirstLineStart(const Text& t) {
    if (t.size >= sizeof kUtf8Mark && std::memcmp(t.bytes, kUtf8Mark, sizeof kUtf8Mark) == 0)
        return sizeof kUtf8Mark;
    return 0;
}

// A name from begin up to end: it ends at a NUL, else at its last non-blank
// character. Compared with `wanted` without regard to case.
bool NameIs(const char* begin, const char* end, const char* wanted) {
    const char* nul = static_cast<const char*>(std::memchr(begin, '\0', static_cast<size_t>(end - begin)));
    if (nul != nullptr) {
        end = nul;
    } else {
        while (end > begin && IsBlank(static_cast<unsigned char>(end[-1]))) --end;
    }
    const size_t length = static_cast<size_t>(end - begin);
    if (length != std::strlen(wanted)) return false;
    for (size_t i = 0; i < length; ++i)
        if (UpperAscii(begin[i]) != UpperAscii(wanted[i])) return false;
    return true;
}

enum class LineKind { Blank, Section, Other };

// What a line is; for a section header, name and nameEnd bound its name.
LineKind KindOf(const Text& t, const Line& line, const char** name, const char** nameEnd) {
    size_t at = line.begin;
    while (at < line.end && IsBlank(static_cast<unsigned char>(t.bytes[at]))) ++at;
    if (at == line.end) return LineKind::Blank;
    if (t.bytes[at] != '[') return LineKind::Other;
    // The name runs to the line's last ']'; a line without one is no header.
    size_t close = line.end;
    while (close > at && t.bytes[close - 1] != ']') --close;
    if (close == at) return LineKind::Other;
    size_t from = at + 1;
    while (from < close - 1 && IsBlank(static_cast<unsigned char>(t.bytes[from]))) ++from;
    *name = t.bytes + from;
    *nameEnd = t.bytes + (close - 1 > from ? close - 1 : from);
    return LineKind::Section;
}

// The key a line names: what stands before its first '=', or the whole line.
bool LineNamesKey(const Text& t, const Line& line, const char* key, const char** name, const char** nameEnd) {
    size_t at = line.begin;
    while (at < line.end && IsBlank(static_cast<unsigned char>(t.bytes[at]))) ++at;
    size_t equals = at;
    while (equals < line.end && t.bytes[equals] != '=') ++equals;
    *name = t.bytes + at;
    *nameEnd = t.bytes + equals;
    return NameIs(*name, *nameEnd, key);
}

// Where a key stands, or would go.
struct Place {
    bool sectionFound;
    bool keyFound;
    Line keyLine;       // when found
    size_t nameBegin;   // its name as written, when found
    size_t nameEnd;
    Line lastOfSection;  // the section's last line that is not blank
};

Place FindKey(const Text& t, const char* section, const char* key) {
    Place place = {};
    bool inSection = false;
    for (size_t at = FirstLineStart(t); at < t.size;) {
        const Line line = LineAt(t, at);
        at = line.next;
        const char *name = nullptr, *nameEnd = nullptr;
        const LineKind kind = KindOf(t, line, &name, &nameEnd);
        if (kind == LineKind::Section) {
            // A later section of the same name is never searched.
            if (place.sectionFound) break;
            inSection = NameIs(name, nameEnd, section);
            if (inSection) {
                place.sectionFound = true;
                place.lastOfSection = line;
            }
            continue;
        }
        if (!inSection || kind == LineKind::Blank) continue;
        place.lastOfSection = line;
        if (line.end > line.begin && LineNamesKey(t, line, key, &name, &nameEnd)) {
            place.keyFound = true;
            place.keyLine = line;
            // The name as it matched: up to a NUL, else its blanks at the end dropped.
            place.nameBegin = static_cast<size_t>(name - t.bytes);
            place.nameEnd = place.nameBegin + std::strlen(key);
            return place;
        }
    }
    return place;
}

// Replaces bytes [from, to) of t with `count` bytes of `with`; false without room.
bool Splice(Text* t, size_t capacity, size_t from, size_t to, const char* with, size_t count) {
    const size_t removed = to - from;
    if (t->size - removed + count > capacity) return false;
    std::memmove(t->bytes + from + count, t->bytes + to, t->size - to);
    if (count > 0) std::memcpy(t->bytes + from, with, count);
    t->size = t->size - removed + count;
    return true;
}

// Appends text to the small line being built.
struct Builder {
    char* bytes;
    size_t size;
    void Add(const char* text, size_t count) {
        std::memcpy(bytes + size, text, count);
        size += count;
    }
    void Add(const char* text) { Add(text, std::strlen(text)); }
};

bool ApplyEdit(Text* t, size_t capacity, const DataKeyEdit& edit, char* scratch) {
    if (edit.value == nullptr) {
        // Every line of the name goes: a second one would be read in its place.
        for (Place place = FindKey(*t, edit.section, edit.key); place.keyFound;
             place = FindKey(*t, edit.section, edit.key))
            Splice(t, capacity, place.keyLine.begin, place.keyLine.next, nullptr, 0);
        return true;
    }
    const Place place = FindKey(*t, edit.section, edit.key);
    Builder line = {scratch, 0};
    if (place.keyFound) {
        // The name as it stands, then the new value, then the line's own end.
        line.Add(t->bytes + place.nameBegin, place.nameEnd - place.nameBegin);
        line.Add("=");
        line.Add(edit.value);
        return Splice(t, capacity, place.keyLine.begin, place.keyLine.end, line.bytes, line.size);
    }
    if (place.sectionFound) {
        const Line& last = place.lastOfSection;
        if (last.next == last.end) line.Add("\r\n");  // the file's last line had no end
        line.Add(edit.key);
        line.Add("=");
        line.Add(edit.value);
        line.Add("\r\n");
        return Splice(t, capacity, last.next, last.next, line.bytes, line.size);
    }
    if (t->size > 0 && t->bytes[t->size - 1] != '\n' && t->bytes[t->size - 1] != '\r') line.Add("\r\n");
    line.Add("[");
    line.Add(edit.section);
    line.Add("]\r\n");
    line.Add(edit.key);
    line.Add("=");
    line.Add(edit.value);
    line.Add("\r\n");
    return Splice(t, capacity, t->size, t->size, line.bytes, line.size);
}

size_t LineBound(const DataKeyEdit& edit) {
    return std::strlen(edit.section) + std::strlen(edit.key) + (edit.value ? std::strlen(edit.value) : 0) + 16;
}
}  // namespace

size_t EditedSizeBound(size_t size, const DataKeyEdit* edits, size_t count) {
    size_t bound = size;
    for (size_t i = 0; i < count; ++i) bound += LineBound(edits[i]);
    return bound;
}

bool EditDataText(const char* text, size_t size, const DataKeyEdit* edits, size_t count, char* out,
                  size_t capacity, size_t* outSize) {
    if (size > capacity) return false;
    std::memcpy(out, text, size);
    Text t = {out, size};
    for (size_t i = 0; i < count; ++i) {
        // The new line is built apart: room for the longest a section header and key can take.
        char scratch[kCapDataValueMax + 64];
        if (LineBound(edits[i]) > sizeof scratch) return false;
        if (!ApplyEdit(&t, capacity, edits[i], scratch)) return false;
    }
    *outSize = t.size;
    return true;
}
