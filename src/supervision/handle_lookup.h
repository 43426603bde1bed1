// Where the fax server published its window handle: the registry or the data file.
#pragma once

#include <cstdint>

#include "files/data_file.h"

struct OsVersion {
    bool queried;  // false when the version query failed
    uint32_t platformId, major, minor, build;
};

// OS class -1, 0, 1, 2, 3, 4, 6 or 7 (see os_version.cpp).
int ClassifyOsVersionInfo(const OsVersion& version);
int ClassifyOsVersion();  // queries the running system

bool IsAdministrator();

// The registry value "hWnd" read as four little-endian bytes; false when the
// key or value cannot be read.
bool ReadRegistryServerHandle(int32_t* handle);

// 0 when no handle is published. Only whether it is zero matters. The data
// file's copy comes from the tick's one read of it.
int32_t GetServerWindowHandle(const DataFileRead& read);
