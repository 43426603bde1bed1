// Exercises the real data file accessors under Wine from the current directory.
// Usage: data_file_check read            prints every key the program reads
//        data_file_check write S K V     writes one key on a fresh read, then flushes;
//                                        prints what the write came to
#include <cstdio>
#include <cstring>

#include "files/data_file.h"
#include "files/data_file_read.h"

namespace {
void Print(const DataFileRead& read, const char* section, const char* key, const char* defaultText,
           size_t capacity) {
    char value[kCapDataValueMax];
    ReadDataString(read, section, key, defaultText, value, capacity);
    std::printf("%s/%s=%s\n", section, key, value);
}
}  // namespace

int main(int argc, char** argv) {
    InitDataFilePath();
    if (argc >= 2 && std::strcmp(argv[1], "read") == 0) {
        DataFileRead read;
        ReadDataFile(&read);
        std::printf("%s/%s=%d\n", kSectionFaxServerMain, kKeyValidCloseDown,
                    static_cast<int>(ReadDataInt(read, kSectionFaxServerMain, kKeyValidCloseDown, 0)));
        Print(read, kSectionAutoClose, kKeyLastClose, "NONE", kCapLastClose);
        Print(read, kSectionAutoClose, kKeyLastCloseTime, "NONE", kCapLastCloseTime);
        Print(read, kSectionAutoClose, kKeyRestartPeriod, "NONE", kCapRestartPeriod);
        Print(read, kSectionAutoClose, kKeyLastStart, "NONE", kCapLastStart);
        Print(read, kSectionAutoClose, kKeyLastStartDate, "NONE", kCapLastStartDate);
        std::printf("shown ");
        Print(read, kSectionAutoClose, kKeyLastCloseTime, "", kCapClosedTimeShown);
        Print(read, kSectionServer, kKeyHwnd, "0", kCapHwnd);
        return 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], "write") == 0) {
        DataFileRead read;
        ReadDataFile(&read);
        const DataKeyEdit edit = {argv[2], argv[3], argv[4]};
        const DataWriteResult result = WriteDataKeys(&read, &edit, 1);
        FlushDataFile();
        static const char* const kResults[] = {"written", "busy", "changed", "nofolder"};
        std::printf("%s\n", kResults[static_cast<int>(result)]);
        return result == DataWriteResult::Written ? 0 : 1;
    }
    return 2;
}
