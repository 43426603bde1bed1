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
extern const char kKeyStartupDone[];       // STARTUPDONE
extern const char kKeyAutoStartOccured[];  // AUTOSTARTOCCURED
extern const char kKeyHwnd[];              // HWND

// Read capacities, terminator included.
const size_t kCapLastClose = 5;
const size_t kCapLastCloseTime = 512;
const size_t kCapRestartPeriod = 64;
const size_t kCapLastStart = 512;
const size_t kCapClosedTimeShown = 260;
const size_t kCapHwnd = 512;

const size_t kDataFilePathCapacity = 260;

// Whether the file can be read now. Missing: reads give their defaults, as they
// should. Busy: another program holds it (a sharing or lock violation, access
// denied, ...), and reads give defaults that say nothing about its content.
enum class DataFileState { Readable, Missing, Busy };

// Opens the file for reading with full sharing and closes it at once.
DataFileState ProbeDataFile();

const uint32_t kErrorFileNotFound = 2;
const uint32_t kErrorPathNotFound = 3;

// The state an open that failed with this Windows error code leaves the file in.
DataFileState DataFileStateAfterOpenError(uint32_t error);

// Reads made between two probes count only when the file was in one state, not
// busy, at both: a file that became busy or appeared in between gave defaults.
bool ReadsCount(DataFileState before, DataFileState after);

// Builds "<current directory>\DATA\RAW\VLMRSERVER.DAT" once. A directory too
// long for the path leaves it unset: reads then give defaults, writes are skipped.
void InitDataFilePath();

void ReadDataString(const char* section, const char* key, const char* defaultText,
                    char* out, size_t capacity);
int32_t ReadDataInt(const char* section, const char* key, int32_t defaultValue);
void WriteDataString(const char* section, const char* key, const char* value);
void FlushDataFile();
