// One read of the whole data file, and what a decision may rest on.
//
// The profile functions open the file anew for every key, so a writer or a
// lock between two of them gives one key's default beside another key's
// value. A tick's decision rests instead on one read of the whole file through
// one handle, its keys looked up in those bytes by the rules the profile
// functions follow (ini_lookup.h).
#pragma once

#include <cstdint>

#include "files/data_file.h"
#include "files/log_messages.h"

// The whole file read through one handle into read (the edge); returns its state.
// With the file missing or busy no key is found.
DataFileState ReadDataFile(DataFileRead* read);

// The read a decision rests on: false when the file is busy, and nothing may
// be decided on it. A file busy at every read for a minute is said so in the
// log, once, so that an operator sees why nothing happens. An empty file is
// busy for a few seconds (a rewrite empties it for milliseconds), then a
// file without keys, as the profile functions read it: a file left empty by a
// power cut must not hold every decision for good. A missing file is busy
// for some seconds too (another program may be replacing it), then has every
// key at its default. Once a read has found the file whole, a missing or empty
// file is busy however long it lasts: an owed restart is not given up, nor a
// proper close-down taken for a crash, for a file being replaced.
bool ReadDataFileToDecide(DataFileRead* read);

// The state a decision takes a read's for: seenWhole, a read of this process
// found the file whole and not empty before; forGood, every read has found it
// so for kEmptyIsEmptyMs (empty) or kMissingIsMissingMs (missing).
DataFileState DecidingState(DataFileState state, bool seenWhole, bool forGood);

// Longer than another program's slow rewrite of the file, which empties it
// first: only a file left empty for good stays so longer.
const uint32_t kEmptyIsEmptyMs = 15000;
// A file is replaced by writing a copy and renaming it over the old one, or
// by removing the old one first: missing that long, it is missing for good.
const uint32_t kMissingIsMissingMs = 10000;

const uint32_t kBusyReportMs = 60000;
// Busy reads come a tick apart while a decision waits for the file; reads
// further apart than this belong to different spells.
const uint32_t kBusyReadGapMs = 5000;
struct BusyWatch {
    bool busy;       // every read since `since` found the file busy
    uint32_t since;  // tick count of the first of them
    uint32_t last;   // and of the latest
    SaidOnce reported;
};
// Notes one read; true when the log line is due now.
bool NoteDataFileRead(BusyWatch* watch, bool busy, uint32_t nowMs);
// Notes one read of the file for emptiness (the same spells); true once every
// read for spanMs has found it empty (or missing).
bool NoteEmptyRead(BusyWatch* watch, bool empty, uint32_t nowMs, uint32_t spanMs = kEmptyIsEmptyMs);

// Back to the state at process start (for the tests' fresh runs).
void ResetDataFileReads();

const uint32_t kErrorFileNotFound = 2;
const uint32_t kErrorPathNotFound = 3;

// The state an open or a read that failed with this Windows error code leaves the file in.
DataFileState DataFileStateAfterError(uint32_t error);

// The state of a file read whole, by its length. An existing file that holds
// nothing is Empty: the profile functions empty it before they write it anew,
// so a read may fall between the two.
DataFileState DataFileStateAfterWholeRead(uint64_t bytes);

