// The data file's keys looked up in the bytes of one read: the fixture table
// (also compared with the profile functions under Wine), read in chunks of
// every size, and the report of a file that stays busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "data_file_cases.h"
#include "files/data_file.h"

namespace {
DataFileRead ScanInChunks(const std::string& text, size_t chunk) {
    DataFileRead read;
    DataFileScan scan;
    BeginDataFileScan(&scan, &read);
    for (size_t at = 0; at < text.size(); at += chunk)
        ScanDataFileBytes(&scan, text.data() + at, std::min(chunk, text.size() - at));
    EndDataFileScan(&scan);
    return read;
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
}

TEST(DataFileState, BusyForAMinuteIsReportedOncePerSpell) {
    const uint32_t start = 0xFFFF0000u;  // the tick count wraps within the spell
    const struct {
        const char* name;
        bool busy;
        uint32_t at;
        bool report;
    } steps[] = {
        {"first busy read", true, start, false},
        {"busy just short of a minute", true, start + 59999u, false},
        {"busy a minute", true, start + 60000u, true},
        {"still busy: said already", true, start + 120000u, false},
        {"readable again: nothing to say", false, start + 121000u, false},
        {"busy again", true, start + 122000u, false},
        {"readable within the minute", false, start + 150000u, false},
        {"busy once more", true, start + 151000u, false},
        {"another whole minute", true, start + 211000u, true},
    };
    BusyWatch watch = {false, 0, false};
    for (const auto& s : steps) EXPECT_EQ(NoteDataFileRead(&watch, s.busy, s.at), s.report) << s.name;
}
