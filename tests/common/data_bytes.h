// Hands bytes already in memory to the data file's lookup as a read would,
// in chunks: the first of firstChunk bytes, then chunk bytes at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "files/ini_lookup.h"

namespace data_bytes {

struct Source {
    const char* bytes;
    size_t size;
    size_t at;
    size_t firstChunk, chunk;
};

inline bool ReadChunk(void* source, char* buffer, size_t capacity, size_t* got) {
    Source& s = *static_cast<Source*>(source);
    const size_t want = std::min(capacity, s.at == 0 ? s.firstChunk : s.chunk);
    *got = std::min(want, s.size - s.at);
    std::copy(s.bytes + s.at, s.bytes + s.at + *got, buffer);
    s.at += *got;
    return true;
}

inline DataFileRead LookUp(const char* bytes, size_t size, size_t firstChunk, size_t chunk) {
    Source source = {bytes, size, 0, firstChunk == 0 ? chunk : firstChunk, chunk == 0 ? 1 : chunk};
    DataFileRead read;
    uint64_t count = 0;
    LookUpDataKeys(ReadChunk, &source, &read, &count);
    read.state = DataFileState::Readable;
    return read;
}

}  // namespace data_bytes
