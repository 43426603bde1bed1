// Cases for the program's one formatter, run natively by the unit tests and on
// the Windows build under Wine, where a different C library lies beneath it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"
#include "files/restart_log.h"

// The result of one case, ready to be printed by either runner. The detail is filled for passed
// cases as well.
struct FormatOutcome {
    std::string name;
    bool passed;
    std::string detail;
};

namespace format_cases {

const size_t kGuard = 8;  // bytes past the capacity that must stay untouched

// Judges one FormatText call by its return value, its text and the guard. The buffer must hold
// capacity + kGuard bytes, filled with 'Z' before the call, or the guard test means nothing.
inline FormatOutcome Check(const char* name, size_t capacity, bool fitted, const char* buffer,
                           const char* expectedText, bool expectedFit) {
    bool guardKept = true;
    // For capacity 8 this looks at bytes 8 to 15; a single one changed means the formatter wrote
    // past its limit.
    for (size_t i = capacity; i < capacity + kGuard; ++i) guardKept = guardKept && buffer[i] == 'Z';
    const bool passed = fitted == expectedFit && std::strcmp(buffer, expectedText) == 0 && guardKept;
    std::string detail = std::string("fitted=") + (fitted ? "1" : "0") + " text=\"" +
                         (std::strlen(buffer) < 80 ? buffer : "(long)") + "\" guard=" +
                         (guardKept ? "kept" : "overwritten");
    return {name, passed, detail};
}

// Needs a vector named outcomes in the calling scope, and a constant capacity, as it sizes an
// array. The format and its arguments come last. The do and while (0) make the body one statement,
// with its own buffer for each case.
#define FORMAT_CASE(name, capacity, expectedText, expectedFit, ...)                        \
    do {                                                                                 \
        char buffer[(capacity) + kGuard];                                                \
        std::memset(buffer, 'Z', sizeof buffer);                                         \
        const bool fitted = FormatText(buffer, (capacity), __VA_ARGS__);                 \
        outcomes.push_back(Check(name, (capacity), fitted, buffer, expectedText, expectedFit)); \
    } while (0)

// Formats a message of messageLength letters and checks the line's end, its length and the guard.
// An expectedLength of 0 means that the exact length is not checked, only that the line stays
// below the capacity.
inline FormatOutcome CheckLogLine(const char* name, const LocalTime& time, size_t messageLength,
                                  size_t expectedLength) {
    std::string message(messageLength, 'm');
    char line[kLogLineCapacity + kGuard];
    std::memset(line, 'Z', sizeof line);
    const size_t length = FormatLogLine(time, message.c_str(), line, kLogLineCapacity);
    bool guardKept = true;
    for (size_t i = kLogLineCapacity; i < sizeof line; ++i) guardKept = guardKept && line[i] == 'Z';
    // The length is tested first, because for a shorter line length - 2 would wrap around to a
    // huge index.
    const bool endsInCrLf = length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n';
    const bool passed = guardKept && endsInCrLf && line[length] == '\0' &&
                        (expectedLength == 0 || length == expectedLength) &&
                        length < kLogLineCapacity;
    return {name, passed,
            "length=" + std::to_string(length) + " crlf=" + (endsInCrLf ? "1" : "0") +
                " guard=" + (guardKept ? "kept" : "overwritten")};
}

// Every case; a case passes when the formatter fitted or cut exactly as the
// call sites rely on, always terminated, never past the buffer.
inline std::vector<FormatOutcome> RunFormatCases() {
    std::vector<FormatOutcome> outcomes;
    FORMAT_CASE("fits with room", 8, "123456", true, "%s", "123456");
    // Seven characters and the terminator fill all 8 bytes, the longest text that still counts as
    // fitting.
    FORMAT_CASE("fits exactly", 8, "1234567", true, "%s", "1234567");
    // One character more: the text is cut to seven and the call reports false, so a caller can
    // tell a cut text from a whole one.
    FORMAT_CASE("one too long", 8, "1234567", false, "%s", "12345678");
    FORMAT_CASE("far too long", 8, "1234567", false, "%s\\%s", "12345678", "FAXSERVER.EXE");
    // The single byte goes to the terminator, so the text is empty and the call reports false.
    FORMAT_CASE("room for the terminator only", 1, "", false, "%d", 5);
    FORMAT_CASE("clock", 16, "01:02:03", true, "%02d:%02d:%02d", 1, 2, 3);
    // Each number takes 11 characters. The first, the colon and "-21" make 15, and the terminator
    // fills the 16.
    FORMAT_CASE("clock of extreme values", 16, "-2147483648:-21", false, "%02d:%02d:%02d",
                INT32_MIN, INT32_MIN, INT32_MIN);
    FORMAT_CASE("precision", 8, "ab", true, "%.*s", 2, "abcdef");

    const LocalTime march = {2006, 3, 1, 0, 5, 3, 3};
    // Fields far wider than a real date's stretch the stamp, so the line must hold its limit even
    // when the stamp itself is overlong.
    const LocalTime extreme = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0};
    // Stamp, separators and CR LF take 23 characters. With 1000 of message that is 1023, and a
    // message of 5000 gives the same 1023 because it is cut to 1000.
    outcomes.push_back(CheckLogLine("log line, empty message", march, 0, 23));
    outcomes.push_back(CheckLogLine("log line, 1000 characters", march, 1000, 1023));
    outcomes.push_back(CheckLogLine("log line, 5000 characters cut to 1000", march, 5000, 1023));
    outcomes.push_back(CheckLogLine("log line, extreme stamp and long message", extreme, 5000, 0));
    return outcomes;
}

#undef FORMAT_CASE

}  // namespace format_cases
