// Runs the formatter's cases on the Windows build, whose formatter sits on the
// system C library: prints one line per case, exit code 1 when any failed.
#include <cstdio>

#include "format_cases.h"

int main() {
    int failed = 0;
    for (const FormatOutcome& outcome : format_cases::RunFormatCases()) {
        std::fputs(outcome.passed ? "ok   " : "FAIL ", stdout);
        std::fputs(outcome.name.c_str(), stdout);
        std::fputs(": ", stdout);
        std::fputs(outcome.detail.c_str(), stdout);
        std::fputs("\n", stdout);
        failed += outcome.passed ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
