// Windows side of the record's writer: the user and the session this process runs in.
#include <windows.h>
#include <sddl.h>

#include "base/text.h"
#include "supervision/record_writer.h"

bool ReadThisUserSid(char* out, size_t capacity) {
    if (capacity == 0) return false;
    out[0] = '\0';
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    // The SID the answer points to follows it in the same buffer.
    union {
        TOKEN_USER user;
        BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } answer;
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenUser, &answer, sizeof answer, &size) != FALSE;
    CloseHandle(token);
    if (!read) return false;
    char* text = nullptr;
    if (!ConvertSidToStringSidA(answer.user.User.Sid, &text)) return false;
    // A cut SID would name another user.
    const bool fitted = CopyText(out, capacity, text);
    LocalFree(text);
    if (!fitted) out[0] = '\0';
    return fitted;
}

uint32_t ReadThisSessionId() {
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return 0;
    return session;
}
