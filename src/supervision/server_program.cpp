// The server's image name, matched as the file system matches names, and the
// system's process list taken whole.
#include "supervision/server_program.h"

#include "base/text.h"

namespace {
// Must stay in upper case: IsFaxServerImage raises only the letters of the name it is given.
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
    // Both must end together: "FAXSERVER.EX" leaves a letter expected, "FAXSERVER.EXE2" leaves one
    // over.
    return *name == '\0' && *expected == '\0';
}

bool NarrowImageName(const uint16_t* units, size_t count, char* out, size_t capacity) {
    if (capacity == 0) return false;
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        if (units[i] == '\\' || units[i] == '/') start = i + 1;
    }
    const size_t length = count - start;
    // Equal is already too long, as the NUL needs a place: the 13 letters of the server's name
    // take a capacity of 14.
    if (length >= capacity) {
        out[0] = '\0';
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        const uint16_t unit = units[start + i];
        // A NUL copied as it stands would end the name early, and what follows it would escape the
        // comparison.
        out[i] = unit == 0 || unit > 0x7F ? '?' : static_cast<char>(unit);
    }
    out[length] = '\0';
    return true;
}

uint32_t NextProcessListBytes(uint32_t tried, uint32_t needed) {
    if (needed > kMostProcessListBytes || tried >= kMostProcessListBytes) return 0;
    // In 64 bits, so that no sum or doubling wraps.
    uint64_t next = needed > tried ? needed + needed / 4 : uint64_t{tried} * 2;
    if (next < kFirstProcessListBytes) next = kFirstProcessListBytes;
    if (next > kMostProcessListBytes) next = kMostProcessListBytes;
    return static_cast<uint32_t>(next);
}

ServerProgramPlace PlaceWithProcess(ServerProgramPlace place, const ListedProcess& process, ProcessSession ours) {
    if (!process.serverImage || place == ServerProgramPlace::ThisSession) return place;
    // With ours 1, a server in session 2 gives OtherSessionOnly, and a later one in session 1
    // turns that into ThisSession.
    const bool elsewhere = process.session.known && ours.known && process.session.id != ours.id;
    return elsewhere ? ServerProgramPlace::OtherSessionOnly : ServerProgramPlace::ThisSession;
}
