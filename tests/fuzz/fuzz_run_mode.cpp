// The argument text and the run-mode selection over arbitrary command lines:
// no crash, no read past the text, an argument text inside the command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* commandLine = text.c_str();  // stops at the first NUL, as the platform's text does
    const char* arguments = ArgumentTextOf(commandLine);
    if (arguments < commandLine || arguments > commandLine + std::strlen(commandLine)) std::abort();
    SelectRunMode(arguments);
    return 0;
}
