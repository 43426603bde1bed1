// The scheduled restart over arbitrary data-file texts: the arithmetic on its
// own, then whole ticks through the in-memory edge. Input: the close day, the
// close time, the restart period and the last restart, separated by '\n'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "fake_edge.h"
#include "supervision/restart_schedule.h"
#include "supervision/scheduled_restart.h"

namespace {
std::vector<std::string> Fields(const uint8_t* data, size_t size) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' && fields.size() < 4) fields.emplace_back();
        else if (data[i] != '\0') fields.back() += static_cast<char>(data[i]);
    }
    fields.resize(4);
    return fields;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> f = Fields(data, size);

    // As read from the file: the close day holds at most four characters.
    const std::string closeDay = f[0].substr(0, 4) == "NONE" ? "" : f[0].substr(0, 4);
    const RestartSchedule s = ComputeRestartSchedule(closeDay.c_str(), f[1].substr(0, 511).c_str(),
                                                     f[2].substr(0, 63).c_str());
    if (s.minute > 59) std::abort();
    if (!closeDay.empty() && s.hour > 23) std::abort();  // a known day carries whole days
    if (closeDay.empty() && s.day[0] != '\0') std::abort();

    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.start.hour = size % 24;
    g_world.start.minute = (size * 7) % 60;
    g_world.start.dayOfWeek = size % 7;
    g_world.Set("AUTOCLOSE/LASTCLOSE", f[0]);
    g_world.Set("AUTOCLOSE/LASTCLOSETIME", f[1]);
    g_world.Set("AUTOCLOSE/RESTARTPERIOD", f[2]);
    if (!f[3].empty()) g_world.Set("AUTOCLOSE/LASTSTART", f[3]);
    RunTicks(12);
    // Whatever the texts, the program either waits, aborts with exit 0, or restarts with 1.
    if (g_world.exitCode != -1 && g_world.exitCode != 0 && g_world.exitCode != 1) std::abort();
    if (g_world.Count("launch ") > 1) std::abort();
    return 0;
}
