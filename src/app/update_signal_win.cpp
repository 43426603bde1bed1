// Windows side of the update signal: the installer's event, and who made it.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "base/text.h"
#include "supervision/update_signal.h"

namespace {
// A cut SID would name someone else: out is then left empty.
bool CopySidText(PSID sid, char* out, size_t capacity) {
    out[0] = '\0';
    char* text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &text)) return false;
    const bool fitted = CopyText(out, capacity, text);
    LocalFree(text);
    if (!fitted) out[0] = '\0';
    return fitted;
}

// The owner's SID text, "" when the event's security cannot be read.
void ReadOwnerSid(HANDLE event, char* out, size_t capacity) {
    out[0] = '\0';
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(event, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return;
    CopySidText(owner, out, capacity);
    LocalFree(descriptor);
}
}  // namespace

bool LookForUpdateRequest(char* ownerSid, size_t capacity) {
    if (capacity == 0) return false;
    ownerSid[0] = '\0';
    // On every tick: an event that is not there costs this one call.
    HANDLE event = OpenEventA(SYNCHRONIZE | READ_CONTROL, FALSE, kUpdateEventName);
    if (event == nullptr) return false;
    const bool set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    if (set) ReadOwnerSid(event, ownerSid, capacity);
    CloseHandle(event);
    return set;
}

bool ReadOwnDefaultOwnerSid(char* out, size_t capacity) {
    if (capacity == 0) return false;
    out[0] = '\0';
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    // The SID the answer points to follows it in the same buffer.
    union {
        TOKEN_OWNER owner;
        BYTE bytes[sizeof(TOKEN_OWNER) + SECURITY_MAX_SID_SIZE];
    } answer;
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenOwner, &answer, sizeof answer, &size) != FALSE;
    CloseHandle(token);
    return read && CopySidText(answer.owner.Owner, out, capacity);
}
