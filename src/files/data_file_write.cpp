// Checked writes: what a set of keys looks like in a read, and the spell of
// writes that do not hold.
#include "files/data_file_write.h"

#include <cstring>

#include "base/environment.h"
#include "base/text.h"
#include "files/data_file_read.h"
#include "files/ini_lookup.h"
#include "files/log_messages.h"

void AddKeyToWrite(DataWrite* write, const char* section, const char* key, const char* value) {
    if (write->count >= kMaxKeysWritten) return;
    if (value != nullptr && std::strlen(value) >= kCapValueWritten) return;
    KeyToWrite& k = write->keys[write->count++];
    k.section = section;
    k.key = key;
    k.remove = value == nullptr;
    CopyText(k.value, sizeof k.value, value != nullptr ? value : "");
}

bool DataWriteShown(const DataWrite& write, const DataFileRead& read) {
    if (read.state != DataFileState::Readable && read.state != DataFileState::Missing) return false;
    for (size_t i = 0; i < write.count; ++i) {
        const KeyToWrite& k = write.keys[i];
        const int index = DataKeyIndexOf(k.section, k.key);
        if (index < 0) return false;
        const DataKeyValue& found = read.keys[index];
        if (k.remove) {
            if (found.found) return false;
            continue;
        }
        if (read.state != DataFileState::Readable || !found.found || !found.hasValue) return false;
        // As written: the whole value, not cut, no quotes taken off.
        const size_t length = std::strlen(k.value);
        if (found.length != length || std::memcmp(found.text, k.value, length) != 0) return false;
    }
    return true;
}

namespace {
// Owned by the functions below: the one spell of writes that do not hold.
WriteWatch g_writes = {};

void NoteNotHeld() {
    if (NoteWriteNotHeld(&g_writes, ReadTickCountMs())) WriteRestartLog(LogMessage::DataFileUnwritable);
}
}  // namespace

bool NoteWriteNotHeld(WriteWatch* watch, uint32_t nowMs) {
    if (!watch->failing) *watch = WriteWatch{true, nowMs, false};
    if (watch->reported || nowMs - watch->since < kUnwritableReportMs) return false;
    watch->reported = true;
    return true;
}

DataWriteResult MakeDataWrite(const DataWrite& write, DataFileRead* basis) {
    DataKeyEdit edits[kMaxKeysWritten];
    for (size_t i = 0; i < write.count; ++i)
        edits[i] = {write.keys[i].section, write.keys[i].key, write.keys[i].remove ? nullptr : write.keys[i].value};
    const DataWriteResult result = WriteDataKeys(basis, edits, write.count);
    if (result != DataWriteResult::Written && result != DataWriteResult::NoFolder) NoteNotHeld();
    return result;
}

void NoteDataWriteHeld() { g_writes = {}; }

void NoteDataWriteLost() { NoteNotHeld(); }

void ResetDataFileWrites() { g_writes = {}; }

DataWriteResult DataWriteResultAfterOpenError(uint32_t error, bool creating) {
    if (creating) {
        // Made meanwhile by another program: not the file the decision read.
        if (error == kErrorFileExists || error == kErrorFileAlreadyExists) return DataWriteResult::Changed;
        if (error == kErrorPathNotFound) return DataWriteResult::NoFolder;
        return DataWriteResult::Busy;
    }
    // Gone meanwhile: not the file the decision read either.
    if (error == kErrorFileNotFound || error == kErrorPathNotFound) return DataWriteResult::Changed;
    return DataWriteResult::Busy;
}
