/*
 * Pins the number ClassifyOsVersionInfo gives for a table of version records, and whether
 * AdministratorVerdictOf answers ByVersion for them. Different systems can share a number: 3 is
 * both Windows 95 and NT 4.0.
 */
#include <gtest/gtest.h>

#include "supervision/os_version.h"

TEST(ClassifyOsVersion, Table) {
    const struct {
        const char* name;
        // Query succeeded, platform (1 for 9x, 2 for NT), major, minor, build. On 9x the build's
        // high word is dropped: 0x04000100 counts as 0x0100, or 256, an old build.
        OsVersion version;
        // The failed query repeats 6.1's numbers, so its flag alone turns 7 into -1.
        int expected;
        bool administratorByVersion;
    } cases[] = {
        {"Windows 95", {true, 1, 4, 0, 950}, 3, false},
        {"Windows 98", {true, 1, 4, 10, 1998}, 2, true},
        {"Windows 98, build 2222", {true, 1, 4, 10, 2222}, 2, true},
        {"Windows Me", {true, 1, 4, 90, 3000}, 6, true},
        {"9x, other minor, old build", {true, 1, 4, 3, 1000}, 1, true},
        {"9x, other minor, high word ignored", {true, 1, 4, 3, 0x04000100}, 1, true},
        {"9x, major 3, new build", {true, 1, 3, 0, 2000}, 2, true},
        {"NT 3.51", {true, 2, 3, 51, 1057}, 0, false},
        {"NT 4.0", {true, 2, 4, 0, 1381}, 3, false},
        {"NT 4.x other", {true, 2, 4, 5, 1381}, -1, false},
        {"Windows 2000", {true, 2, 5, 0, 2195}, 4, false},
        {"Windows XP", {true, 2, 5, 1, 2600}, 7, false},
        {"5.2", {true, 2, 5, 2, 3790}, -1, false},
        {"6.0", {true, 2, 6, 0, 6000}, 4, false},
        {"6.1", {true, 2, 6, 1, 7601}, 7, false},
        {"6.2", {true, 2, 6, 2, 9200}, -1, false},
        {"NT major 2", {true, 2, 2, 0, 0}, -1, false},
        {"other platform", {true, 3, 6, 1, 0}, -1, false},
        {"failed query", {false, 2, 6, 1, 7601}, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyOsVersionInfo(c.version), c.expected) << c.name;
        EXPECT_EQ(AdministratorVerdictOf(c.version) == AdministratorVerdict::ByVersion, c.administratorByVersion)
            << c.name;
    }
}
