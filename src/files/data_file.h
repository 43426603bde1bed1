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

// ---- one read of the whole file
//
// The profile functions open the file anew for every key, so a writer or a
// lock between two of them gives one key's default beside another key's
// value. A tick's decision rests instead on one read of the whole file through
// one handle, and its keys are looked up in those bytes here, by the rules the
// profile functions follow.

// What a read found. Missing (no file, no folder): every key reads as its
// default, as it should. Busy: the open or a read failed otherwise (a sharing
// or lock violation, access denied, ...): nothing is known of the content.
// Empty: the file is there and holds nothing, which is either a moment of a
// rewrite or a file left empty for good (see ReadDataFileToDecide).
enum class DataFileState { Readable, Missing, Busy, Empty };

// The keys a tick reads, in the order of kDataKeysRead.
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

// Where the scan of the bytes stands between two chunks.
struct DataFileScan {
    DataFileRead* read;
    uint32_t offset;    // bytes seen so far, counted only while a mark may begin the file
    uint32_t markHeld;  // bytes of a UTF-8 mark seen at the start
    int phase;
    int section;     // index of the section being read, -1 for one of no interest
    bool sectionSeen[3];
    // The section or key name of the current line, as far as it can match.
    char name[16];
    uint32_t nameCount, nameTrimmed;  // characters before a NUL, and to the last non-blank
    int32_t nameBracket;  // the name's length at the last ']' of a section line; -1: none yet
    bool nameNul;
    // The key whose value the current line holds, -1 for none.
    int key;
    uint32_t valueCount, valueTrimmed;
    char valueLastNonBlank, valueLastChar;
    bool valueNul;
};

// Looks the keys up in the bytes of one read, given in chunks of any size.
void BeginDataFileScan(DataFileScan* scan, DataFileRead* into);
void ScanDataFileBytes(DataFileScan* scan, const char* bytes, size_t count);
void EndDataFileScan(DataFileScan* scan);

// The whole file read through one handle into read (the edge); returns its state.
// With the file missing or busy no key is found.
DataFileState ReadDataFile(DataFileRead* read);

// The read a decision rests on: false when the file is busy, and nothing may
// be decided on it. A file busy at every read for a minute is said so in the
// log, once, so that an operator sees why nothing happens. An empty file is
// busy for a few seconds (a rewrite empties it for milliseconds), then a
// file without keys, as the profile functions read it: a file left empty by a
// power cut must not hold every decision for good.
bool ReadDataFileToDecide(DataFileRead* read);

const uint32_t kEmptyIsEmptyMs = 5000;

const uint32_t kBusyReportMs = 60000;
// Busy reads come a tick apart while a decision waits for the file; reads
// further apart than this belong to different spells.
const uint32_t kBusyReadGapMs = 5000;
struct BusyWatch {
    bool busy;       // every read since `since` found the file busy
    uint32_t since;  // tick count of the first of them
    uint32_t last;   // and of the latest
    bool reported;
};
// Notes one read; true when the log line is due now.
bool NoteDataFileRead(BusyWatch* watch, bool busy, uint32_t nowMs);
// Notes one read of the file for emptiness (the same spells); true once every
// read for kEmptyIsEmptyMs has found it empty.
bool NoteEmptyRead(BusyWatch* watch, bool empty, uint32_t nowMs);

// Back to the state at process start (for the tests' fresh runs).
void ResetDataFileReads();

// A key of the read as GetPrivateProfileStringA gives it: the default when the
// key is not found or has no '=', a value in matching quotes without them, and
// at most capacity - 1 characters. Section and key must be one of kDataKeysRead.
void ReadDataString(const DataFileRead& read, const char* section, const char* key,
                    const char* defaultText, char* out, size_t capacity);
// A key of the read as GetPrivateProfileIntA gives it: the default for an empty
// value, else its leading number (decimal, or after a lower-case 0b, 0o or 0x
// binary, octal or hexadecimal), wrapped at 32 bits.
int32_t ReadDataInt(const DataFileRead& read, const char* section, const char* key,
                    int32_t defaultValue);

const uint32_t kErrorFileNotFound = 2;
const uint32_t kErrorPathNotFound = 3;

// The state an open or a read that failed with this Windows error code leaves the file in.
DataFileState DataFileStateAfterError(uint32_t error);

// The state of a file read whole, by its length. An existing file that holds
// nothing is Empty: the profile functions empty it before they write it anew,
// so a read may fall between the two.
DataFileState DataFileStateAfterWholeRead(uint64_t bytes);

// ---- the file's path and writes

// Builds "<current directory>\DATA\RAW\VLMRSERVER.DAT" once. A directory too
// long for the path leaves it unset: reads then find the file missing, and
// writes are skipped.
void InitDataFilePath();

void WriteDataString(const char* section, const char* key, const char* value);
// Removes the key and its line from the file.
void RemoveDataKey(const char* section, const char* key);
void FlushDataFile();
