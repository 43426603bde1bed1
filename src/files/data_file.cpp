// The data file's accessors: a key of one read as the profile functions give it.
#include "files/data_file.h"

#include <cstring>

#include "base/text.h"
#include "files/ini_lookup.h"

namespace {

// The number GetPrivateProfileIntA takes is read into room for 30 characters.
const size_t kIntTextCapacity = 30;

// A digit's value, letters counting from 10; -1 for any other character.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

const DataKeyValue* FindKey(const DataFileRead& read, const char* section, const char* key) {
    if (read.state != DataFileState::Readable) return nullptr;
    const int k = DataKeyIndexOf(section, key);
    if (k < 0) return nullptr;
    return read.keys[k].found && read.keys[k].hasValue ? &read.keys[k] : nullptr;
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

