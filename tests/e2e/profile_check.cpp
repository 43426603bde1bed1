// Reads every fixture data file both with the program's own lookup and with
// the profile functions, and prints every difference: the platform is the
// yardstick. Each fixture gets a folder of its own, so no cached copy of an
// earlier file can answer. Exit code 1 when any key differs.
// Usage: profile_check <work folder>
#include <windows.h>

#include <cstdio>
#include <string>

#include "data_file_cases.h"
#include "files/data_file_read.h"

namespace {
using data_file_cases::Case;
using data_file_cases::Lookup;

std::string Platform(const char* path, const Lookup& l) {
    if (l.capacity == 0)
        return std::to_string(static_cast<int>(GetPrivateProfileIntA(l.section, l.key, 0, path)));
    char value[kCapDataValueMax];
    GetPrivateProfileStringA(l.section, l.key, l.defaultText, value, static_cast<DWORD>(l.capacity), path);
    return value;
}

std::string Shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
        out += hex;
    }
    return out.size() > 80 ? out.substr(0, 80) + "..." : out;
}

bool WriteFixture(const std::string& folder, const std::string& text) {
    const std::string data = folder + "\\DATA";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA(data.c_str(), nullptr);
    CreateDirectoryA((data + "\\RAW").c_str(), nullptr);
    HANDLE file = CreateFileA((data + "\\RAW\\VLMRSERVER.DAT").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(file);
    return ok;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::vector<Case> cases = data_file_cases::HandWrittenCases();
    for (const Case& c : data_file_cases::GeneratedCases()) cases.push_back(c);
    const std::vector<Lookup> lookups = data_file_cases::Lookups();

    int fixtures = 0, compared = 0, differences = 0;
    for (const Case& c : cases) {
        const std::string folder = std::string(argv[1]) + "\\f" + std::to_string(fixtures++);
        if (!WriteFixture(folder, c.text) || !SetCurrentDirectoryA(folder.c_str())) {
            std::printf("cannot write the fixture %s\n", c.name.c_str());
            return 2;
        }
        InitDataFilePath();
        DataFileRead read;
        // An empty file is told apart (it may be a rewrite's moment): no keys, so
        // every lookup gives its default, as the profile functions do.
        const DataFileState state = ReadDataFile(&read);
        if (state != (c.text.empty() ? DataFileState::Empty : DataFileState::Readable)) {
            std::printf("%s: not readable\n", c.name.c_str());
            ++differences;
            continue;
        }
        const std::string path = folder + "\\DATA\\RAW\\VLMRSERVER.DAT";
        for (const Lookup& l : lookups) {
            const std::string ours = data_file_cases::LookUp(read, l);
            const std::string platform = Platform(path.c_str(), l);
            ++compared;
            if (ours == platform) continue;
            ++differences;
            std::printf("%s: %s: lookup \"%s\", profile API \"%s\"\n", c.name.c_str(),
                        data_file_cases::Describe(l).c_str(), Shown(ours).c_str(), Shown(platform).c_str());
        }
        // The fixture's own expectations hold for the platform too.
        for (const data_file_cases::Expect& e : c.expects) {
            const std::string platform = Platform(path.c_str(), e.lookup);
            if (platform == e.value) continue;
            ++differences;
            std::printf("%s: %s: expected \"%s\", profile API \"%s\"\n", c.name.c_str(),
                        data_file_cases::Describe(e.lookup).c_str(), Shown(e.value).c_str(),
                        Shown(platform).c_str());
        }
    }
    std::printf("fixtures=%d keys=%d differences=%d\n", fixtures, compared, differences);
    return differences == 0 ? 0 : 1;
}
