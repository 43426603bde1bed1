// Writes to the data file that are checked: a set of keys is believed written
// (or removed) only once a whole read shows it, and a write that does not
// hold is made again at the next occasion. A minute of writes that do not
// hold is said in the log, once, so that an operator sees why.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/data_file.h"

const size_t kMaxKeysWritten = 8;
// The longest value the program writes: who recorded an owed restart.
const size_t kCapValueWritten = kCapRestartDueBy;

struct KeyToWrite {
    const char* section;
    const char* key;
    bool remove;
    char value[kCapValueWritten];
};

// Keys written together, in one rewrite of the file.
struct DataWrite {
    size_t count;
    KeyToWrite keys[kMaxKeysWritten];
};

// Adds a key to the set; value nullptr removes it. A value too long, or a
// set already full, is a mistake of the caller's and is left out.
void AddKeyToWrite(DataWrite* write, const char* section, const char* key, const char* value);

// Whether a whole read shows every key of the set as the write leaves it (a
// missing file shows removals only). Only keys the reads look up can be shown.
bool DataWriteShown(const DataWrite& write, const DataFileRead& read);

// Makes the write on the file that basis read, through the edge (basis then
// names the new bytes). A result other than Written begins, or goes on with,
// a spell of writes that do not hold.
DataWriteResult MakeDataWrite(const DataWrite& write, DataFileRead* basis);

// A write shown by a read, or made where no read needs to show it: the spell
// of writes that do not hold ends.
void NoteDataWriteHeld();
// A write that a read shows lost (another writer put back an older copy).
void NoteDataWriteLost();

const uint32_t kUnwritableReportMs = 60000;
struct WriteWatch {
    bool failing;    // every write since `since` has failed to hold
    uint32_t since;  // tick count of the first of them
    bool reported;
};
// Notes one write that did not hold; true when the log line is due now.
bool NoteWriteNotHeld(WriteWatch* watch, uint32_t nowMs);

// Back to the state at process start (for the tests' fresh runs).
void ResetDataFileWrites();

const uint32_t kErrorFileExists = 80;
const uint32_t kErrorFileAlreadyExists = 183;

// What a failed open for a write means. creating: the read it rests on found
// no file, so it was opened to be made afresh.
DataWriteResult DataWriteResultAfterOpenError(uint32_t error, bool creating);
