// Where the fax server published its window handle: the registry or the data file.
#pragma once

#include <cstdint>

#include "files/data_file.h"

bool IsAdministrator();

// The registry value "hWnd" read as four little-endian bytes; false when the
// key or value cannot be read.
bool ReadRegistryServerHandle(int32_t* handle);

// 0 when no handle is published. Only whether it is zero matters. The data
// file's copy comes from the tick's one read of it.
int32_t GetServerWindowHandle(const DataFileRead& read);
