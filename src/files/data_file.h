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

void WriteDataString(const char* section, const char* key, const char* value);
// Removes the key and its line from the file.
void RemoveDataKey(const char* section, const char* key);
void FlushDataFile();
