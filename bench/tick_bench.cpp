// Runs idle supervision ticks in one mode: tick_bench <mode P|B|A> <ticks>.
// scripts/bench runs it under callgrind and memcheck at two tick counts and
// reports the difference per tick, so start-up costs drop out.
#include <cstdlib>

#include "app/command_line.h"
#include "supervision/tick.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    g_runMode = argv[1][0] == 'P' ? RunMode::PermanentMonitor
                : argv[1][0] == 'B' ? RunMode::BackupMonitor
                                    : RunMode::AutoServerStart;
    const long ticks = std::atol(argv[2]);
    for (long i = 0; i < ticks; ++i) OnSupervisionTick();
    return 0;
}
