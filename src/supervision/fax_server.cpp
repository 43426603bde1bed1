// The full-path launch, built from the current directory read just before it.
#include "supervision/fax_server.h"

#include "base/environment.h"
#include "base/format.h"

const char kServerBareName[] = "faxserver.exe";

bool BuildServerPath(const char* directory, char* out, size_t capacity) {
    if (!FormatText(out, capacity, "%s\\FAXSERVER.EXE", directory)) {
        if (capacity > 0) out[0] = '\0';
        return false;
    }
    return true;
}

void LaunchFaxServerFullPath() {
    char directory[kCurrentDirectoryCapacity];
    char path[kServerPathCapacity];
    if (!ReadCurrentDirectory(directory, sizeof directory)) return;
    if (!BuildServerPath(directory, path, sizeof path)) return;
    LaunchFaxServer(path);
}
