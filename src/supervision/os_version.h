// The running system's version, and what it says of the user's rights.
#pragma once

#include <cstdint>

struct OsVersion {
    bool queried;  // false when the version query failed
    uint32_t platformId, major, minor, build;
};

// OS class -1, 0, 1, 2, 3, 4, 6 or 7 (see os_version.cpp).
int ClassifyOsVersionInfo(const OsVersion& version);

// Whether the version alone makes the user an administrator (classes 1, 2
// and 6, systems without accounts of lesser rights), or the user's token must
// be asked.
enum class AdministratorVerdict { ByVersion, AskTheToken };
AdministratorVerdict AdministratorVerdictOf(const OsVersion& version);

// The running system's version (the Windows edge).
OsVersion QueryOsVersion();
