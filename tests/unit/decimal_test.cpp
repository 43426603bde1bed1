/*
 * Checks ParseDecimal against a table: leading blanks and one sign are accepted, reading stops at
 * the first non-digit, text without leading digits gives 0, and values beyond 32 bits clamp to the
 * nearer limit.
 */
#include <gtest/gtest.h>

#include "base/decimal.h"

TEST(ParseDecimal, Table) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {" 42abc", 42},          {"abc", 0},
        {"-7", -7},              {"+5", 5},
        {"", 0},                 {"\t\n 19", 19},
        {"- 3", 0},              {"+-3", 0},
        {"007", 7},              {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX}, {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN}, {"-99999999999999999999x", INT32_MIN},
        {"12:30", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.expected) << '"' << c.text << '"';
}
