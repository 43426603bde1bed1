// The read a decision rests on: what a failed or empty read means, and the
// spells of a busy or empty file.
#include "files/data_file_read.h"

#include "base/environment.h"
#include "files/log_messages.h"

DataFileState DataFileStateAfterError(uint32_t error) {
    if (error == kErrorFileNotFound || error == kErrorPathNotFound) return DataFileState::Missing;
    return DataFileState::Busy;
}

DataFileState DataFileStateAfterWholeRead(uint64_t bytes) {
    return bytes == 0 ? DataFileState::Empty : DataFileState::Readable;
}

namespace {
// The milliseconds that every read of this spell has found the file so; a
// read that did not ends it. A read long after the last one (no read was
// needed meanwhile) begins a new spell.
uint32_t NoteSpellRead(BusyWatch* watch, bool inSpell, uint32_t nowMs) {
    if (!inSpell) {
        *watch = {};
        return 0;
    }
    if (!watch->busy || nowMs - watch->last > kBusyReadGapMs) *watch = BusyWatch{true, nowMs, nowMs, {false}};
    watch->last = nowMs;
    return nowMs - watch->since;
}
}  // namespace

bool NoteDataFileRead(BusyWatch* watch, bool busy, uint32_t nowMs) {
    return NoteSpellRead(watch, busy, nowMs) >= kBusyReportMs && FirstInSpell(&watch->reported);
}

bool NoteEmptyRead(BusyWatch* watch, bool empty, uint32_t nowMs, uint32_t spanMs) {
    return NoteSpellRead(watch, empty, nowMs) >= spanMs;
}

namespace {
// Owned by ReadDataFileToDecide: the spells of the reads that decisions rest
// on, and whether one of them has found the file whole and not empty.
struct DecidingReads {
    BusyWatch busy;
    BusyWatch empty;
    BusyWatch missing;
    bool seenWhole;
};
DecidingReads g_reads = {};
}  // namespace

DataFileState DecidingState(DataFileState state, bool seenWhole, bool forGood) {
    if (state != DataFileState::Missing && state != DataFileState::Empty) return state;
    // A file this process has read whole does not vanish or empty itself for
    // good between two of its reads: it is being replaced or rewritten, and
    // says nothing of the server meanwhile. Nor does one that has been so
    // only a moment. Missing or empty long enough, and never seen otherwise:
    // a file without keys, every one read as its default.
    if (seenWhole || !forGood) return DataFileState::Busy;
    return state == DataFileState::Empty ? DataFileState::Readable : DataFileState::Missing;
}

bool ReadDataFileToDecide(DataFileRead* read) {
    const uint32_t nowMs = ReadTickCountMs();
    DataFileState state = ReadDataFile(read);
    const bool emptyForGood = NoteEmptyRead(&g_reads.empty, state == DataFileState::Empty, nowMs);
    const bool missingForGood =
        NoteEmptyRead(&g_reads.missing, state == DataFileState::Missing, nowMs, kMissingIsMissingMs);
    if (state == DataFileState::Readable && read->size > 0) g_reads.seenWhole = true;
    state = DecidingState(state, g_reads.seenWhole, emptyForGood || missingForGood);
    read->state = state;
    const bool busy = state == DataFileState::Busy;
    if (NoteDataFileRead(&g_reads.busy, busy, nowMs)) WriteRestartLog(LogMessage::DataFileUnreadable);
    return !busy;
}

void ResetDataFileReads() {
    g_reads = {};
}
