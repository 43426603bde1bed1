// Looking the program's keys up in the bytes of one read of the data file, by
// the rules the profile functions follow: the first section of a name, the
// first key of a name in it, names without regard to case, blanks around names
// and values dropped, lines ended by LF, CR or both, no comment syntax of its
// own (a ';' line never names a key of ours), and a NUL ends a name or a value.
// Checked against the profile functions themselves on the same files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/data_file.h"

// Hands over the file's next bytes: up to capacity of them into buffer, their
// number in *got, 0 at the end of the file. False when the read failed.
typedef bool (*ReadDataChunk)(void* source, char* buffer, size_t capacity, size_t* got);

// Reads the whole file through read, in chunks of any size, and looks every
// key up in it. False when a read failed: no key is found then. *bytes gets
// how many bytes were read.
bool LookUpDataKeys(ReadDataChunk read, void* source, DataFileRead* into, uint64_t* bytes);

// No key found, as for a file that is missing or could not be read.
void FindNoDataKeys(DataFileRead* into);

// The key's index in DataFileRead::keys; -1 for a key the program does not read.
int DataKeyIndexOf(const char* section, const char* key);
