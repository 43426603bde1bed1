// The data file's lookup over arbitrary bytes: no read past a buffer, every
// value within its capacity, and the same keys whether the bytes come whole or
// in two chunks split anywhere. And the program's writes into those bytes: the
// keys written are found as written, every other key reads as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <vector>

#include "data_bytes.h"
#include "data_file_cases.h"
#include "files/data_file_write.h"
#include "files/ini_edit.h"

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

    // A record written, a key removed, and a key of a section of its own.
    DataWrite write = {};
    AddKeyToWrite(&write, kSectionAutoClose, kKeyRestartDue, "2027/01/04 23:45");
    AddKeyToWrite(&write, kSectionAutoClose, kKeyRestartDueUtc, nullptr);
    AddKeyToWrite(&write, kSectionAutoClose, kKeyLastStart, "");
    AddKeyToWrite(&write, kSectionServer, kKeyHwnd, "4242");
    std::vector<DataKeyEdit> edits;
    for (size_t i = 0; i < write.count; ++i)
        edits.push_back({write.keys[i].section, write.keys[i].key, write.keys[i].remove ? nullptr : write.keys[i].value});
    std::vector<char> out(EditedSizeBound(size, edits.data(), edits.size()));
    size_t edited = 0;
    if (!EditDataText(bytes, size, edits.data(), edits.size(), out.data(), out.size(), &edited)) std::abort();
    const DataFileRead after = Scan(out.data(), edited, edited);
    if (!DataWriteShown(write, after)) std::abort();
    for (const data_file_cases::Lookup& l : data_file_cases::Lookups()) {
        if ((l.section == kSectionAutoClose &&
             (l.key == kKeyRestartDue || l.key == kKeyRestartDueUtc || l.key == kKeyLastStart)) ||
            (l.section == kSectionServer && l.key == kKeyHwnd))
            continue;
        if (data_file_cases::LookUp(whole, l) != data_file_cases::LookUp(after, l)) std::abort();
    }
    return 0;
}
