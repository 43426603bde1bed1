// Appends lines to restartlog.txt in the current directory through the
// program's own log writer, as fast as it can, to test concurrent appends.
// Usage: log_writer <count> <message>
#include <cstdlib>

#include "files/restart_log.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int count = std::atoi(argv[1]);
    for (int i = 0; i < count; ++i) AppendRestartLogLine(argv[2]);
    return 0;
}
