// OS classes by version number. Classes 1, 2 and 6 count as administrator outright.
#include "supervision/os_version.h"

namespace {
const uint32_t kPlatformWin32Windows = 1;
const uint32_t kPlatformWin32Nt = 2;

// Minor version of a 4.x (or NT 4) system to its class.
struct MinorClass {
    uint32_t minor;
    int osClass;
};
const MinorClass kVersion4Classes[] = {{0, 3}, {10, 2}, {90, 6}};

int ClassOfVersion4(uint32_t minor, int otherwise) {
    for (const MinorClass& entry : kVersion4Classes)
        if (entry.minor == minor) return entry.osClass;
    return otherwise;
}
}  // namespace

int ClassifyOsVersionInfo(const OsVersion& v) {
    if (!v.queried) return -1;
    if (v.platformId == kPlatformWin32Windows) {
        int b = (v.build & 0xFFFFu) < 1998u ? 1 : 2;
        if (v.major < 4u) return b;
        return ClassOfVersion4(v.minor, b);
    }
    if (v.platformId == kPlatformWin32Nt) {
        if (v.major >= 5u) {
            if (v.minor == 0u) return 4;
            if (v.minor == 1u) return 7;
            return -1;
        }
        if (v.major == 4u) return ClassOfVersion4(v.minor, -1);
        if (v.major == 3u) return 0;
        return -1;
    }
    return -1;
}

AdministratorVerdict AdministratorVerdictOf(const OsVersion& version) {
    const int osClass = ClassifyOsVersionInfo(version);
    return osClass == 1 || osClass == 2 || osClass == 6 ? AdministratorVerdict::ByVersion
                                                        : AdministratorVerdict::AskTheToken;
}
