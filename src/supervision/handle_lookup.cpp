// The published handle: the registry for administrators, else the data file.
#include "supervision/handle_lookup.h"

#include "base/decimal.h"
#include "files/data_file.h"

int32_t GetServerWindowHandle(const DataFileRead& read) {
    int32_t handle = 0;
    if (IsAdministrator() && ReadRegistryServerHandle(&handle)) return handle;
    char text[kCapHwnd];
    ReadDataString(read, kSectionServer, kKeyHwnd, "0", text, sizeof text);
    return ParseDecimal(text);
}
