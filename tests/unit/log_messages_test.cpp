/*
 * Ties the log message table to the enum that indexes it, to the event definitions in
 * res/events.mc, and to what a simulated run reports. The first two tests compare fixed data; the
 * last resets the shared g_world, runs its ticks and then reads back the log lines and events
 * gathered there.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fake_edge.h"
#include "files/log_messages.h"
#include "supervision/run_mode.h"

TEST(LogMessages, OneEntryEachWithAnIdAndATextOfItsOwn) {
    ASSERT_EQ(kLogMessageCount, static_cast<size_t>(LogMessage::Count));
    std::set<uint16_t> ids;
    std::set<std::string> texts;
    for (size_t i = 0; i < kLogMessageCount; ++i) {
        const LogMessageEntry& entry = kLogMessages[i];
        // Two swapped rows would still have unique ids and texts, and fail only here.
        EXPECT_EQ(static_cast<size_t>(entry.message), i) << entry.text;
        EXPECT_TRUE(ids.insert(entry.eventId).second) << "id " << entry.eventId << " twice";
        EXPECT_TRUE(texts.insert(entry.text).second) << entry.text;
        EXPECT_GT(entry.eventId, 0);
    }
}

// The message table compiled into the program: one message for each id, whose
// text is the insertion alone, so Event Viewer shows the line itself.
TEST(LogMessages, TheMessageTableSourceHoldsEveryIdAndNoOther) {
    std::ifstream mc(AUTOSTARTUP_SOURCE_DIR "/res/events.mc");
    ASSERT_TRUE(mc) << "res/events.mc";
    std::vector<uint16_t> mcIds;
    std::string line;
    while (std::getline(mc, line)) {
        if (line.rfind("MessageId=", 0) != 0) continue;
        mcIds.push_back(static_cast<uint16_t>(std::stoi(line.substr(10))));
        // An entry is read as five lines in a fixed order: id, name, language, text and a lone
        // full stop. An extra line inside one would shift the checks below.
        std::string name, language, text, end;
        std::getline(mc, name);
        std::getline(mc, language);
        std::getline(mc, text);
        std::getline(mc, end);
        EXPECT_EQ(text, "%1") << "message " << mcIds.back();
        EXPECT_EQ(end, ".") << "message " << mcIds.back();
    }
    std::vector<uint16_t> tableIds;
    for (size_t i = 0; i < kLogMessageCount; ++i) tableIds.push_back(kLogMessages[i].eventId);
    // Compared as vectors, so the order of the ids and any repeat count too.
    EXPECT_EQ(mcIds, tableIds);
}

TEST(LogMessages, EachLineIsReportedOnceInItsOrderWithItsIdAndType) {
    ResetWorld(static_cast<int>(RunMode::PermanentMonitor));
    g_world.registryHasHandle = true;
    g_world.registryHandle = 0x1234;
    g_world.launchStartsServerAfterMs = 500;
    RunTicks(20);
    const std::vector<std::string> logs = g_world.Logs();
    // Both sizes are asserted first because the loop uses one index for logs, expected and
    // reportedEvents.
    ASSERT_EQ(logs.size(), 3u);
    ASSERT_EQ(g_world.reportedEvents.size(), logs.size());
    const struct {
        uint16_t id;
        EventType type;
    } expected[] = {{2011, EventType::Warning}, {2012, EventType::Information}, {2013, EventType::Information}};
    for (size_t i = 0; i < logs.size(); ++i) {
        EXPECT_EQ(g_world.reportedEvents[i].text, logs[i]);
        EXPECT_EQ(g_world.reportedEvents[i].id, expected[i].id) << logs[i];
        EXPECT_EQ(g_world.reportedEvents[i].type, expected[i].type) << logs[i];
    }
}
