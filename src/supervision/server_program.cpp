// The server's image name, matched as the file system matches names.
#include "supervision/server_program.h"

#include "base/text.h"

namespace {
const char kServerImage[] = "FAXSERVER.EXE";
}  // namespace

bool IsFaxServerImage(const char* imageName) {
    const char* name = imageName;
    for (const char* p = imageName; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    const char* expected = kServerImage;
    while (*name != '\0' && UpperAscii(*name) == *expected) {
        ++name;
        ++expected;
    }
    return *name == '\0' && *expected == '\0';
}

ServerProgramPlace PlaceWithProcess(ServerProgramPlace place, const ListedProcess& process, ProcessSession ours) {
    if (!process.serverImage || place == ServerProgramPlace::ThisSession) return place;
    const bool elsewhere = process.session.known && ours.known && process.session.id != ours.id;
    return elsewhere ? ServerProgramPlace::OtherSessionOnly : ServerProgramPlace::ThisSession;
}
