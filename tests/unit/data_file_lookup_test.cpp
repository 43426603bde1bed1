// The data file's keys looked up in the bytes of one read: the fixture table
// (also compared with the profile functions under Wine), read in chunks of
// every size, and the report of a file that stays busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data_bytes.h"
#include "data_file_cases.h"
#include "files/data_file.h"
#include "files/data_file_read.h"

namespace {
DataFileRead ScanInChunks(const std::string& text, size_t chunk) {
    return data_bytes::LookUp(text.data(), text.size(), chunk, chunk);
}
}  // namespace

TEST(DataFileLookup, FixturesGiveWhatTheProfileFunctionsGive) {
    for (const data_file_cases::Case& c : data_file_cases::HandWrittenCases()) {
        SCOPED_TRACE(c.name);
        const DataFileRead read = ScanInChunks(c.text, 4096);
        for (const data_file_cases::Expect& e : c.expects)
            EXPECT_EQ(data_file_cases::LookUp(read, e.lookup), e.value) << data_file_cases::Describe(e.lookup);
    }
}

TEST(DataFileLookup, ChunksOfAnySizeGiveTheSameKeys) {
    std::vector<data_file_cases::Case> cases = data_file_cases::HandWrittenCases();
    for (const data_file_cases::Case& c : data_file_cases::GeneratedCases()) cases.push_back(c);
    const std::vector<data_file_cases::Lookup> lookups = data_file_cases::Lookups();
    for (const data_file_cases::Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFileRead whole = ScanInChunks(c.text, c.text.size() + 1);
        for (size_t chunk : {1u, 2u, 3u, 7u, 4096u}) {
            const DataFileRead parts = ScanInChunks(c.text, chunk);
            for (const data_file_cases::Lookup& l : lookups)
                ASSERT_EQ(data_file_cases::LookUp(parts, l), data_file_cases::LookUp(whole, l))
                    << data_file_cases::Describe(l) << ", chunks of " << chunk;
        }
    }
}

TEST(DataFileLookup, NoKeysUnlessTheReadWasWhole) {
    DataFileRead read = ScanInChunks("[AUTOCLOSE]\r\nLASTCLOSE=MON\r\n", 64);
    for (DataFileState state : {DataFileState::Missing, DataFileState::Busy}) {
        read.state = state;
        EXPECT_EQ(data_file_cases::LookUp(read, data_file_cases::kLastClose), "NONE");
    }
}

TEST(DataFileState, ErrorsOfTheOpenOrTheRead) {
    EXPECT_EQ(DataFileStateAfterError(2), DataFileState::Missing);   // file not found
    EXPECT_EQ(DataFileStateAfterError(3), DataFileState::Missing);   // path not found
    EXPECT_EQ(DataFileStateAfterError(32), DataFileState::Busy);     // sharing violation
    EXPECT_EQ(DataFileStateAfterError(33), DataFileState::Busy);     // lock violation
    EXPECT_EQ(DataFileStateAfterError(5), DataFileState::Busy);      // access denied
    // An existing file read whole: nothing in it, perhaps caught between emptied and written.
    EXPECT_EQ(DataFileStateAfterWholeRead(0), DataFileState::Empty);
    EXPECT_EQ(DataFileStateAfterWholeRead(1), DataFileState::Readable);
    EXPECT_EQ(DataFileStateAfterWholeRead(5000), DataFileState::Readable);
}

TEST(DataFileState, BusyForAMinuteIsReportedOncePerSpell) {
    BusyWatch watch = {false, 0, 0, false};
    // Busy reads every `apart` ms from `from`: the numbers of those that report.
    auto busyReads = [&](uint32_t from, int count, uint32_t apart) {
        std::vector<int> reports;
        for (int i = 0; i < count; ++i)
            if (NoteDataFileRead(&watch, true, from + static_cast<uint32_t>(i) * apart)) reports.push_back(i);
        return reports;
    };
    const uint32_t start = 0xFFFF0000u;  // the tick count wraps within the first spell
    EXPECT_EQ(busyReads(start, 200, 1000), std::vector<int>{60});  // once, a minute after the first
    EXPECT_FALSE(NoteDataFileRead(&watch, false, start + 200000u));  // readable again: nothing said
    EXPECT_EQ(busyReads(start + 201000u, 30, 1000), std::vector<int>{});  // half a minute
    EXPECT_FALSE(NoteDataFileRead(&watch, false, start + 231000u));
    EXPECT_EQ(busyReads(start + 232000u, 61, 1000), std::vector<int>{60});  // a new minute: said again
    EXPECT_FALSE(NoteDataFileRead(&watch, false, start + 293000u));
    // Slow ticks, reads 5 s apart, are still one spell.
    EXPECT_EQ(busyReads(start + 294000u, 13, 5000), std::vector<int>{12});
    EXPECT_FALSE(NoteDataFileRead(&watch, false, start + 360000u));
    // Busy reads an hour apart (the server ran meanwhile, nothing was read) are no spell.
    EXPECT_EQ(busyReads(start + 361000u, 5, 3600000u), std::vector<int>{});
}

TEST(DataFileState, EmptyOnEveryReadLongEnoughIsEmptyForGood) {
    const int n = static_cast<int>(kEmptyIsEmptyMs / 1000);
    BusyWatch watch = {false, 0, 0, {false}};
    auto emptyReads = [&](uint32_t from, int count) {
        std::vector<int> forGood;
        for (int i = 0; i < count; ++i)
            if (NoteEmptyRead(&watch, true, from + static_cast<uint32_t>(i) * 1000)) forGood.push_back(i);
        return forGood;
    };
    EXPECT_EQ(emptyReads(0, n + 2), (std::vector<int>{n, n + 1}));
    EXPECT_FALSE(NoteEmptyRead(&watch, false, (n + 2) * 1000));  // written again: the spell ends
    EXPECT_EQ(emptyReads((n + 3) * 1000, 3), std::vector<int>{});
    EXPECT_FALSE(NoteEmptyRead(&watch, false, (n + 6) * 1000));
    EXPECT_EQ(emptyReads((n + 7) * 1000, n + 1), std::vector<int>{n});
}
