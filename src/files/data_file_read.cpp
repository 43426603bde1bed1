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

bool NoteEmptyRead(BusyWatch* watch, bool empty, uint32_t nowMs) {
    return NoteSpellRead(watch, empty, nowMs) >= kEmptyIsEmptyMs;
}

namespace {
// Owned by ReadDataFileToDecide: the spells of the reads that decisions rest on.
struct DecidingReads {
    BusyWatch busy;
    BusyWatch empty;
};
DecidingReads g_reads = {};
}  // namespace

bool ReadDataFileToDecide(DataFileRead* read) {
    const uint32_t nowMs = ReadTickCountMs();
    DataFileState state = ReadDataFile(read);
    const bool empty = state == DataFileState::Empty;
    // Empty long enough: a file without keys, every one read as its default.
    if (NoteEmptyRead(&g_reads.empty, empty, nowMs)) state = DataFileState::Readable;
    else if (empty) state = DataFileState::Busy;
    read->state = state;
    const bool busy = state == DataFileState::Busy;
    if (NoteDataFileRead(&g_reads.busy, busy, nowMs)) WriteRestartLog(LogMessage::DataFileUnreadable);
    return !busy;
}

void ResetDataFileReads() {
    g_reads = {};
}
