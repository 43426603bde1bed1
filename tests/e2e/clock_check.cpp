// The first moment of the absolute clock at which the local clock reads a
// time, worked out by the program over the platform's conversions, on the
// platform itself: run in a zone whose summer time runs from the last Sunday
// of March 02:00 to the last Sunday of October 03:00, one hour ahead of
// standard time, which is one hour ahead of UTC. Prints one line per case,
// exit code 1 when any failed.
#include <cstdio>
#include <cstring>

#include "base/environment.h"
#include "supervision/due_moment.h"

namespace {
struct ClockCase {
    const char* name;
    DueMoment local;
    const char* universal;   // the first moment the local clock reads it
    bool platformAgrees;     // a time the clocks neither skip nor repeat: the platform's own answer
};

const ClockCase kCases[] = {
    {"winter", {2026, 1, 15, 12, 0}, "2026/01/15 11:00", true},
    {"summer", {2026, 7, 15, 12, 0}, "2026/07/15 10:00", true},
    {"before the clocks go back", {2026, 10, 25, 1, 59}, "2026/10/24 23:59", true},
    {"the repeated hour: its first pass", {2026, 10, 25, 2, 30}, "2026/10/25 00:30", false},
    {"the repeated hour's first minute", {2026, 10, 25, 2, 0}, "2026/10/25 00:00", false},
    {"after the clocks went back", {2026, 10, 25, 3, 30}, "2026/10/25 02:30", true},
    {"before the clocks go forward", {2026, 3, 29, 1, 59}, "2026/03/29 00:59", true},
    {"the skipped hour: the jump", {2026, 3, 29, 2, 30}, "2026/03/29 01:00", false},
    {"after the clocks went forward", {2026, 3, 29, 3, 0}, "2026/03/29 01:00", true},
    {"a year's end", {2026, 12, 31, 23, 30}, "2026/12/31 22:30", true},
};

}  // namespace

int main() {
    int failed = 0;
    for (const ClockCase& c : kCases) {
        char expected[80], got[kMomentTextCapacity] = "none", platform[kMomentTextCapacity] = "none";
        DueMoment universal;
        if (FirstUniversalMoment(c.local, &universal)) FormatMoment(universal, got);
        LocalTime converted;
        if (LocalToUniversal(LocalTime{c.local.year, c.local.month, c.local.day, c.local.hour, c.local.minute, 0, 0},
                             &converted))
            FormatMoment(MomentOf(converted), platform);
        std::snprintf(expected, sizeof expected, "%s", c.universal);
        const bool passed = std::strcmp(got, expected) == 0 && (!c.platformAgrees || std::strcmp(platform, got) == 0);
        std::printf("%s%s: %s (the platform's own: %s)\n", passed ? "ok   " : "FAIL ", c.name, got, platform);
        failed += passed ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
