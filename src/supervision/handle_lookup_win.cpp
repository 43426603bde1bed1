// Windows side of the handle lookup: version query, token test, registry read.
#include <windows.h>

#include <cstdlib>

#include "supervision/handle_lookup.h"
#include "supervision/os_version.h"

namespace {
const char kServerKey[] = "Software\\holmvard\\FaxServer\\Current";
const char kHandleValue[] = "hWnd";

HANDLE OpenQueryToken() {
    HANDLE token = nullptr;
    // Not as self: an impersonating thread is tested as whom it impersonates.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token)) return token;
    if (GetLastError() != ERROR_NO_TOKEN) return nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return token;
    return nullptr;
}

bool TokenHoldsAdministrators(HANDLE token) {
    DWORD size = 0;
    if (GetTokenInformation(token, TokenGroups, nullptr, 0, &size) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    size = (size + 3u) & ~3u;
    // The C runtime's heap: its functions are imported anyway.
    void* buffer = std::malloc(size);
    if (buffer == nullptr) return false;

    bool found = false;
    PSID administrators = nullptr;
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    if (GetTokenInformation(token, TokenGroups, buffer, size, &size) &&
        AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                 DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        const TOKEN_GROUPS* groups = static_cast<const TOKEN_GROUPS*>(buffer);
        for (DWORD i = 0; i < groups->GroupCount && !found; ++i)
            found = EqualSid(groups->Groups[i].Sid, administrators) != FALSE;
        FreeSid(administrators);
    }
    std::free(buffer);
    return found;
}
}  // namespace

OsVersion QueryOsVersion() {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    OsVersion version = {};
    if (GetVersionExA(&info)) {
        version = OsVersion{true, info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                            info.dwBuildNumber};
    }
    return version;
}

bool IsAdministrator() {
    if (AdministratorVerdictOf(QueryOsVersion()) == AdministratorVerdict::ByVersion) return true;
    HANDLE token = OpenQueryToken();
    if (token == nullptr) return false;
    const bool admin = TokenHoldsAdministrators(token);
    CloseHandle(token);
    return admin;
}

bool ReadRegistryServerHandle(int32_t* handle) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    // Any type of up to four bytes; a shorter value leaves the high bytes zero.
    BYTE bytes[4] = {0, 0, 0, 0};
    DWORD size = sizeof bytes;
    const bool read =
        RegQueryValueExA(key, kHandleValue, nullptr, nullptr, bytes, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!read) return false;
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                           (static_cast<uint32_t>(bytes[2]) << 16) |
                           (static_cast<uint32_t>(bytes[3]) << 24);
    *handle = static_cast<int32_t>(value);
    return true;
}
