// Writing keys into the bytes of the data file, as the profile functions
// write them: the first section of a name and the first key of a name in it,
// names found without regard to case and to the blanks around them, by the
// same rules as the lookup (ini_lookup.h). Every other line stays as it was,
// comments, order and line ends included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/data_file.h"

// What the bytes of a read are known by: a 64-bit FNV-1a digest, taken chunk
// by chunk.
const uint64_t kDigestOfNothing = 14695981039346656037ull;
uint64_t DigestBytes(uint64_t digest, const char* bytes, size_t count);

// The most that edits can add to a file: a new section's header and line for
// each, and a line end before the first.
size_t EditedSizeBound(size_t size, const DataKeyEdit* edits, size_t count);

// Writes the edits, in order, into the file's bytes in text, giving the new
// bytes in out (room for EditedSizeBound, and not text itself) and their
// number in *outSize. A key that is there gets "name=value" in place of its
// line, its line end kept; a new key goes after the last line of its section
// that is not blank, a new section at the end of the file; a removal takes
// every line of the key's name in its section, with their line ends (the
// profile functions take the first, and a second would then be read in its
// place). New lines end in CR LF. False when out has no room.
bool EditDataText(const char* text, size_t size, const DataKeyEdit* edits, size_t count, char* out,
                  size_t capacity, size_t* outSize);
