// The fax server's INI data file: the keys this program reads and writes, and its accessors.
#pragma once

#include <cstddef>
#include <cstdint>

// Sections and keys, as the fax server spells them.
extern const char kSectionFaxServerMain[];  // FAXSERVERMAIN
extern const char kSectionSafetyStart[];    // SAFETYSTART
extern const char kSectionAutoClose[];      // AUTOCLOSE
extern const char kSectionRacs[];           // RACS
extern const char kSectionServer[];         // SERVER

extern const char kKeyValidCloseDown[];    // VALIDCLOSEDOWN
extern const char kKeyRestarted[];         // RESTARTED
extern const char kKeyLastClose[];         // LASTCLOSE
extern const char kKeyLastCloseTime[];     // LASTCLOSETIME
extern const char kKeyRestartPeriod[];     // RESTARTPERIOD
extern const char kKeyLastStart[];         // LASTSTART
extern const char kKeyLastStartDate[];     // LASTSTARTDATE
extern const char kKeyStartupDone[];       // STARTUPDONE
extern const char kKeyAutoStartOccured[];  // AUTOSTARTOCCURED
extern const char kKeyHwnd[];              // HWND
extern const char kKeyRestartDue[];        // RESTARTDUE: an owed restart, "YYYY/MM/DD HH:MM"
extern const char kKeyRestartDueHwnd[];    // RESTARTDUEHWND: the HWND published when it was recorded
extern const char kKeyRestartDueUtc[];     // RESTARTDUEUTC: the same moment on the absolute clock (UTC)
extern const char kKeyRestartDueBy[];      // RESTARTDUEBY: who recorded it, "<user SID>:<session>"

// Read capacities, terminator included.
const size_t kCapLastClose = 5;
const size_t kCapLastCloseTime = 512;
const size_t kCapRestartPeriod = 64;
const size_t kCapLastStart = 512;
const size_t kCapLastStartDate = 512;
const size_t kCapClosedTimeShown = 260;
const size_t kCapHwnd = 512;
const size_t kCapRestartDue = 32;
const size_t kCapRestartDueHwnd = 32;
// A SID's text is at most 184 characters; the session's number and the colon follow.
const size_t kCapRestartDueBy = 200;
// The largest capacity any key is read with: the most of a value one read keeps.
const size_t kCapDataValueMax = 512;

const size_t kDataFilePathCapacity = 260;

// ---- what one read of the whole file found (data_file_read.h reads it,
// ini_lookup.h finds the keys in its bytes)

// What a read found. Missing (no file, no folder): every key reads as its
// default, as it should. Busy: the open or a read failed otherwise (a sharing
// or lock violation, access denied, ...): nothing is known of the content.
// Empty: the file is there and holds nothing, which is either a moment of a
// rewrite or a file left empty for good (see ReadDataFileToDecide).
enum class DataFileState { Readable, Missing, Busy, Empty };

// The keys a tick reads.
enum DataKeyIndex {
    kDataValidCloseDown,
    kDataLastClose,
    kDataLastCloseTime,
    kDataRestartPeriod,
    kDataLastStart,
    kDataLastStartDate,
    kDataHwnd,
    kDataRestartDue,
    kDataRestartDueHwnd,
    kDataRestartDueUtc,
    kDataRestartDueBy,
    kDataKeyCount
};

// One key as the read found it: the first characters of its value (blanks
// around it dropped), and what a cut and the quotes need of the rest.
struct DataKeyValue {
    bool found;       // the key stands in the first section of its name
    bool hasValue;    // its line has '='; a bare name reads as the default
    uint32_t length;  // the whole value's length, up to a NUL
    char last;        // the whole value's last character
    char text[kCapDataValueMax];  // its first characters, not terminated
};

struct DataFileRead {
    DataFileState state;
    // Which bytes the read found: a write is made only on a file that still
    // holds them (a missing file: none, size 0).
    uint64_t size;
    uint64_t digest;
    DataKeyValue keys[kDataKeyCount];
};

// A key of the read as GetPrivateProfileStringA gives it: the default when the
// key is not found or has no '=', a value in matching quotes without them, and
// at most capacity - 1 characters. Section and key must be one of those read.
void ReadDataString(const DataFileRead& read, const char* section, const char* key,
                    const char* defaultText, char* out, size_t capacity);
// A key of the read as GetPrivateProfileIntA gives it: the default for an empty
// value, else its leading number (decimal, or after a lower-case 0b, 0o or 0x
// binary, octal or hexadecimal), wrapped at 32 bits.
int32_t ReadDataInt(const DataFileRead& read, const char* section, const char* key,
                    int32_t defaultValue);

// ---- the file's path and writes

// Builds "<current directory>\DATA\RAW\VLMRSERVER.DAT" once. A directory too
// long for the path leaves it unset: reads then find the file missing, and
// writes are skipped.
void InitDataFilePath();

// One key to write: its new value, or (value nullptr) its line removed.
struct DataKeyEdit {
    const char* section;
    const char* key;
    const char* value;
};

// What a write came to. Written: the file now holds every key as asked.
// Busy: the file could not be opened or read alone (another program writes
// or holds it). Changed: it no longer holds the bytes of the read the write
// rests on, so the decision behind the write may be out of date. NoFolder:
// there is no data file and no folder to make one in.
enum class DataWriteResult { Written, Busy, Changed, NoFolder };

// Writes every key of edits in one rewrite of the file, made only while it
// holds the bytes basis read (a missing file, when basis found it missing),
// through one handle that keeps other writers out meanwhile. Never a call that
// reads the file again on its own, so another writer's keys are never lost to
// a torn copy.
// Once Written, basis names the new bytes, so that a further write on the
// same decision may follow.
DataWriteResult WriteDataKeys(DataFileRead* basis, const DataKeyEdit* edits, size_t count);
// The platform's request to write a cached copy of the file to disk.
void FlushDataFile();
