/*
 * Runs the shared FormatText cases, reporting each failure by name and detail, and checks CopyText
 * on a table of capacities.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/text.h"
#include "format_cases.h"

TEST(FormatText, CutsAndTerminatesAsTheCallSitesNeed) {
    for (const FormatOutcome& outcome : format_cases::RunFormatCases())
        EXPECT_TRUE(outcome.passed) << outcome.name << ": " << outcome.detail;
}

TEST(CopyText, CutsAndTerminates) {
    const struct {
        size_t capacity;
        const char* text;
        const char* expected;
        bool fitted;
    } cases[] = {
        {4, "WED", "WED", true}, {4, "SUNDAY", "SUN", false}, {1, "x", "", false},
        {5, "", "", true},       {2, "ab", "a", false},
    };
    for (const auto& c : cases) {
        char buffer[16];
        // The fill exposes a write past the given capacity: the byte at that index must still be
        // 'Z', so each capacity in the table must stay below 16.
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(CopyText(buffer, c.capacity, c.text), c.fitted) << c.text;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.capacity], 'Z') << "written past the buffer";
    }
    EXPECT_FALSE(CopyText(nullptr, 0, "x"));
}
