// The decimal parse over arbitrary text, checked against the C library's conversion.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    long long reference = std::strtoll(text.c_str(), nullptr, 10);
    if (reference > INT32_MAX) reference = INT32_MAX;
    if (reference < INT32_MIN) reference = INT32_MIN;
    if (ParseDecimal(text.c_str()) != reference) std::abort();
    return 0;
}
