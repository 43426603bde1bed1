// Decimal parse shared by the handle lookup and the restart arithmetic.
#include "base/decimal.h"

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

int32_t ParseDecimal(const char* text) {
    if (text == nullptr) return 0;
    while (IsBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value >= limit) {
            value = limit;
            // Skip the rest of the digits; the value stays at the limit.
            while (text[1] >= '0' && text[1] <= '9') ++text;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}
