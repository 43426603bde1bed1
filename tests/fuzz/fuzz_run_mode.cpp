// Run-mode selection over arbitrary argument texts, checked against the switch rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/run_mode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* arguments = text.c_str();  // stops at the first NUL, as the entry point's text does
    const std::string seen(arguments);
    const bool permanent = seen.find("/P") != std::string::npos || seen.find("/p") != std::string::npos ||
                           seen.find("\\P") != std::string::npos || seen.find("\\p") != std::string::npos;
    const bool backup = seen.find("/B") != std::string::npos || seen.find("/b") != std::string::npos;
    const RunMode expected = permanent ? RunMode::PermanentMonitor
                             : backup  ? RunMode::BackupMonitor
                                       : RunMode::AutoServerStart;
    if (SelectRunMode(arguments) != expected) std::abort();
    return 0;
}
