// The owed record's writer: its key's text, read back, and who may take the record up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "files/data_file.h"
#include "supervision/record_writer.h"

namespace {
const char kUser[] = "S-1-5-21-1004336348-1177238915-682003330-1001";
const char kOtherUser[] = "S-1-5-21-1004336348-1177238915-682003330-1002";

// The longest SID text Windows writes: a 48-bit authority in hex and 15 sub-authorities.
std::string LongestSid() {
    std::string sid = "S-1-0xFFFFFFFFFFFF";
    for (int i = 0; i < 15; ++i) sid += "-4294967295";
    return sid;
}

std::string Writer(const std::string& sid, const char* session) { return sid + ":" + session; }
}  // namespace

// Never written cut: a shortened SID would name another user.
TEST(RecordWriter, FormatsTheUserAndTheSessionOrNothing) {
    const std::string longest = LongestSid();
    const std::string longestWriter = Writer(longest, "4294967295");
    const struct {
        std::string sid;
        uint32_t session;
        size_t capacity;
        const char* text;  // "" when refused
    } cases[] = {
        {kUser, 2, kCapRestartDueBy, "S-1-5-21-1004336348-1177238915-682003330-1001:2"},
        {"S-1-5-18", 0, kCapRestartDueBy, "S-1-5-18:0"},
        {kUser, 4294967295u, kCapRestartDueBy, "S-1-5-21-1004336348-1177238915-682003330-1001:4294967295"},
        {longest, 4294967295u, kCapRestartDueBy, longestWriter.c_str()},
        {longest, 4294967295u, longestWriter.size() + 1, longestWriter.c_str()},
        {longest, 4294967295u, longestWriter.size(), ""},
        {kUser, 12, sizeof "S-1-5-21-1004336348-1177238915-682003330-1001:1", ""},  // the session cut
        {"", 2, kCapRestartDueBy, ""},                                              // the lookup failed
        {"S-1-5:21", 2, kCapRestartDueBy, ""},
        {"Administrator", 2, kCapRestartDueBy, ""},
        {"S-", 2, kCapRestartDueBy, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sid + " in " + std::to_string(c.capacity));
        char out[512];
        std::fill(out, out + sizeof out, 'x');
        EXPECT_EQ(FormatRecordWriter(c.sid.c_str(), c.session, out, c.capacity), c.text[0] != '\0');
        EXPECT_STREQ(out, c.text);
    }
}

TEST(RecordWriter, ReadsBackWhatItWritesAndNothingElse) {
    const std::string longest = LongestSid();
    // A SID as long as a read of the key keeps, beside a one-digit session.
    const std::string longestRead = "S-1-" + std::string(kCapRestartDueBy - 1 - 2 - 4, '5');
    const struct {
        std::string text;
        bool parsed;
        const char* sid;
        uint32_t session;
    } cases[] = {
        {Writer(kUser, "2"), true, kUser, 2},
        {Writer(longest, "4294967295"), true, longest.c_str(), 4294967295u},
        {Writer(longestRead, "7"), true, longestRead.c_str(), 7},
        {"s-1-5-18:02", true, "s-1-5-18", 2},
        {"", false, "", 0},                         // no writer: 1.1.0's records
        {kUser, false, "", 0},                      // no colon
        {":2", false, "", 0},                       // no SID
        {Writer(kUser, ""), false, "", 0},          // no session
        {Writer(kUser, "2x"), false, "", 0},
        {Writer(kUser, "-1"), false, "", 0},
        {Writer(kUser, "2:3"), false, "", 0},
        {Writer(kUser, "4294967296"), false, "", 0},  // past 32 bits
        {Writer(kUser, "00000000001"), false, "", 0},
        {"Administrator:2", false, "", 0},
        {Writer("S-1-" + std::string(kCapRestartDueBy, '5'), "2"), false, "", 0},  // longer than any read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RecordWriter writer = {"unchanged", 99};
        ASSERT_EQ(ParseRecordWriter(c.text.c_str(), &writer), c.parsed);
        if (!c.parsed) continue;
        EXPECT_STREQ(writer.userSid, c.sid);
        EXPECT_EQ(writer.session, c.session);
    }
}

// Another user's owed restart is left to that user's copies; one that names
// no one we can recognise (1.1.0's, or a writer we cannot read) is anyone's,
// lest it be lost; and a copy that cannot tell who it is takes up any.
TEST(RecordWriter, TheSameUserMayResumeAnotherMayNot) {
    const std::string sameOtherSession = Writer(kUser, "3");
    const std::string lowerCase = Writer("s-1-5-21-1004336348-1177238915-682003330-1001", "2");
    const std::string other = Writer(kOtherUser, "2");
    const std::string prefixOfOurs = Writer("S-1-5-21-1004336348-1177238915-682003330-100", "2");
    const std::string longerThanOurs = Writer(std::string(kUser) + "0", "2");
    const struct {
        const char* situation;
        std::string recordedBy;
        const char* ours;
        bool may;
    } cases[] = {
        {"same user, same session", Writer(kUser, "2"), kUser, true},
        {"same user, another session", sameOtherSession, kUser, true},
        {"same user, SID in lower case", lowerCase, kUser, true},
        {"same user, hex authority in another case", "S-1-0XABCDEF012345-1001:2", "S-1-0xabcdef012345-1001",
         true},
        {"another user", other, kUser, false},
        {"LocalSystem's", "S-1-5-18:0", kUser, false},
        {"a user whose SID begins ours", prefixOfOurs, kUser, false},
        {"a user whose SID ours begins", longerThanOurs, kUser, false},
        {"no writer (1.1.0)", "", kUser, true},
        {"no colon", kOtherUser, kUser, true},
        {"no SID", ":2", kUser, true},
        {"no SID's text", "Administrator:2", kUser, true},
        {"another user, no session", Writer(kOtherUser, ""), kUser, true},
        {"our SID unknown, another user's", other, "", true},
        {"our SID unknown, no writer", "", "", true},
        {"our SID unreadable, another user's", other, "S-", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(MayResumeRecord(c.recordedBy.c_str(), c.ours), c.may);
    }
}
