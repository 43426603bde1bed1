// The data file's lookup over arbitrary bytes: no read past a buffer, every
// value within its capacity, and the same keys whether the bytes come whole or
// in two chunks split anywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data_bytes.h"
#include "data_file_cases.h"

namespace {
DataFileRead Scan(const char* bytes, size_t size, size_t split) {
    // A first chunk of split bytes (none: an empty read ends the file), then the rest.
    if (split == 0) return data_bytes::LookUp(bytes + split, size - split, size, size);
    return data_bytes::LookUp(bytes, size, split, size);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const DataFileRead whole = Scan(bytes, size, size);
    const DataFileRead split = Scan(bytes, size, size == 0 ? 0 : data[0] % (size + 1));
    for (const data_file_cases::Lookup& l : data_file_cases::Lookups()) {
        const std::string a = data_file_cases::LookUp(whole, l);
        if (a != data_file_cases::LookUp(split, l)) std::abort();
        if (l.capacity != 0 && a.size() > l.capacity - 1) std::abort();
    }
    return 0;
}
