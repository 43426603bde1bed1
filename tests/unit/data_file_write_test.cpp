// Writing keys into the data file's bytes, and the checks on a write: the
// edits byte for byte on a table of files, every fixture's keys kept and ours
// found by the program's own lookup, and what a write that fails, holds or is
// lost comes to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_bytes.h"
#include "data_file_cases.h"
#include "fake_edge.h"
#include "files/data_file.h"
#include "files/data_file_read.h"
#include "files/data_file_write.h"
#include "files/ini_edit.h"

namespace {
// Runs one list of edits through EditDataText and hands back the new text. A refused edit is
// recorded as a failure but the test goes on, and size starts at 0 so that such an edit, if it
// leaves size alone, gives an empty string.
std::string Edit(const std::string& text, const std::vector<DataKeyEdit>& edits) {
    // The buffer comes from the program's own bound, so each row also checks that EditedSizeBound
    // is large enough. The one byte more keeps the vector from being empty, whatever the bound.
    std::vector<char> out(EditedSizeBound(text.size(), edits.data(), edits.size()) + 1);
    size_t size = 0;
    EXPECT_TRUE(EditDataText(text.data(), text.size(), edits.data(), edits.size(), out.data(), out.size(), &size));
    // Cut by the size reported, not at a terminator: the bytes behind it belong to the buffer, not
    // to the text.
    return std::string(out.data(), size);
}

DataFileRead LookUp(const std::string& text) { return data_bytes::LookUp(text.data(), text.size(), 4096, 4096); }
}  // namespace

// The whole text is compared, so a changed line end, blank line or neighbouring key fails a row as
// surely as a wrong value.
TEST(DataFileEdit, KeysWrittenInPlaceAndEverythingElseKept) {
    struct Row {
        const char* name;
        std::string before;
        // Applied in this order, each to what the ones before it left. A null value removes the
        // key, while an empty string writes the name with nothing after the equals sign.
        std::vector<DataKeyEdit> edits;
        std::string after;
    };
    // A changed line keeps its name's spelling and its own line end but loses the blanks:
    // "lastStart  =  SUN  " with a bare LF becomes "lastStart=MON" with a bare LF. Added lines end
    // in CR LF. In the last row the third edit finds the line the first one added, so
    // RESTARTDUEHWND stands once, with 43, still ahead of RESTARTDUE.
    const std::vector<Row> rows = {
        {"a new value in place, its line end kept",
         "; the server's\r\n[AUTOCLOSE]\r\nLASTCLOSE=MON\r\nLASTSTART=SUN\r\nRESTARTPERIOD=01:00\r\n",
         {{"AUTOCLOSE", "LASTSTART", "MON"}},
         "; the server's\r\n[AUTOCLOSE]\r\nLASTCLOSE=MON\r\nLASTSTART=MON\r\nRESTARTPERIOD=01:00\r\n"},
        {"names without regard to case or blanks; the name kept as it stands",
         "[autoclose]\nlastStart  =  SUN  \n",
         {{"AUTOCLOSE", "LASTSTART", "MON"}},
         "[autoclose]\nlastStart=MON\n"},
        {"a new key after the section's last line, before its blank lines",
         "[AUTOCLOSE]\r\nLASTCLOSE=MON\r\n\r\n[SERVER]\r\nHWND=42\r\n",
         {{"AUTOCLOSE", "RESTARTDUE", "2027/01/04 23:45"}},
         "[AUTOCLOSE]\r\nLASTCLOSE=MON\r\nRESTARTDUE=2027/01/04 23:45\r\n\r\n[SERVER]\r\nHWND=42\r\n"},
        {"a comment at the section's end stays before the new key",
         "[RACS]\r\nX=1\r\n; last\r\n[SERVER]\r\n",
         {{"RACS", "AUTOSTARTOCCURED", "1"}},
         "[RACS]\r\nX=1\r\n; last\r\nAUTOSTARTOCCURED=1\r\n[SERVER]\r\n"},
        {"a new section at the end, after a last line without its end",
         "[SERVER]\r\nHWND=42",
         {{"SAFETYSTART", "RESTARTED", "1"}},
         "[SERVER]\r\nHWND=42\r\n[SAFETYSTART]\r\nRESTARTED=1\r\n"},
        {"a new key in a section that ends the file without a line end",
         "[AUTOCLOSE]\r\nLASTCLOSE=MON",
         {{"AUTOCLOSE", "LASTSTART", ""}},
         "[AUTOCLOSE]\r\nLASTCLOSE=MON\r\nLASTSTART=\r\n"},
        {"an empty file gets the section",
         "",
         {{"RACS", "AUTOSTARTOCCURED", "1"}},
         "[RACS]\r\nAUTOSTARTOCCURED=1\r\n"},
        {"a removal takes the line and its end; one of a key not there changes nothing",
         "[AUTOCLOSE]\r\nRESTARTDUE=2027/01/04 23:45\r\nLASTCLOSE=MON\r\n",
         {{"AUTOCLOSE", "RESTARTDUE", nullptr}, {"AUTOCLOSE", "RESTARTDUEUTC", nullptr}, {"NOSUCH", "KEY", nullptr}},
         "[AUTOCLOSE]\r\nLASTCLOSE=MON\r\n"},
        {"a removal takes every line of the name in the first section of its name",
         "[AUTOCLOSE]\r\nRESTARTDUE=1\r\nX=1\r\nrestartdue = 2\r\n[AUTOCLOSE]\r\nRESTARTDUE=3\r\n",
         {{"AUTOCLOSE", "RESTARTDUE", nullptr}},
         "[AUTOCLOSE]\r\nX=1\r\n[AUTOCLOSE]\r\nRESTARTDUE=3\r\n"},
        {"only the first section of a name, only the first key of a name",
         "[AUTOCLOSE]\r\nLASTSTART=SUN\r\nLASTSTART=TUE\r\n[AUTOCLOSE]\r\nLASTSTART=WED\r\n",
         {{"AUTOCLOSE", "LASTSTART", "MON"}},
         "[AUTOCLOSE]\r\nLASTSTART=MON\r\nLASTSTART=TUE\r\n[AUTOCLOSE]\r\nLASTSTART=WED\r\n"},
        {"a bare name is the key; a commented one is not",
         "[AUTOCLOSE]\r\n;LASTSTART=SUN\r\nLASTSTART\r\n",
         {{"AUTOCLOSE", "LASTSTART", "MON"}},
         "[AUTOCLOSE]\r\n;LASTSTART=SUN\r\nLASTSTART=MON\r\n"},
        {"a line with '[' but no ']' is no section",
         "[AUTOCLOSE]\r\n[BROKEN\r\nLASTSTART=SUN\r\n",
         {{"AUTOCLOSE", "LASTSTART", "MON"}},
         "[AUTOCLOSE]\r\n[BROKEN\r\nLASTSTART=MON\r\n"},
        {"a UTF-8 mark before the first section stays",
         "\xEF\xBB\xBF[AUTOCLOSE]\r\nLASTSTART=SUN\r\n",
         {{"AUTOCLOSE", "LASTSTART", "MON"}},
         "\xEF\xBB\xBF[AUTOCLOSE]\r\nLASTSTART=MON\r\n"},
        {"several keys in one write, in order",
         "[AUTOCLOSE]\r\nLASTCLOSE=MON\r\n",
         {{"AUTOCLOSE", "RESTARTDUEHWND", "42"}, {"AUTOCLOSE", "RESTARTDUE", "2027/01/04 23:45"},
          {"AUTOCLOSE", "RESTARTDUEHWND", "43"}},
         "[AUTOCLOSE]\r\nLASTCLOSE=MON\r\nRESTARTDUEHWND=43\r\nRESTARTDUE=2027/01/04 23:45\r\n"},
    };
    for (const Row& row : rows) {
        // All rows share one expectation, so the name is what tells which row failed.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Edit(row.before, row.edits), row.after);
    }
}

TEST(DataFileEdit, NoRoomIsNoEdit) {
    const std::string text = "[AUTOCLOSE]\r\nLASTCLOSE=MON\r\n";
    const DataKeyEdit edit = {"AUTOCLOSE", "LASTSTART", "MON"};
    // The text alone is 28 bytes and would fit; the new line LASTSTART=MON with its end takes 15
    // more, and 43 do not go into 32. So it is the added key that has to be refused.
    char out[32];
    size_t size = 0;
    EXPECT_FALSE(EditDataText(text.data(), text.size(), &edit, 1, out, sizeof out, &size));
}

// On every fixture the lookup is checked with: the keys we write are found
// as written, and every other key reads as it did.
TEST(DataFileEdit, EveryFixtureKeepsItsKeysAndShowsOurs) {
    std::vector<data_file_cases::Case> cases = data_file_cases::HandWrittenCases();
    for (const data_file_cases::Case& c : data_file_cases::GeneratedCases()) cases.push_back(c);
    DataWrite write = {};
    // The four edits cover a plain value, a value with colons and dashes in it, an empty value and
    // a removal.
    AddKeyToWrite(&write, kSectionAutoClose, kKeyRestartDue, "2027/01/04 23:45");
    AddKeyToWrite(&write, kSectionAutoClose, kKeyRestartDueBy, "S-1-5-21-1-2-3-1001:1");
    AddKeyToWrite(&write, kSectionAutoClose, kKeyLastStart, "");
    AddKeyToWrite(&write, kSectionAutoClose, kKeyRestartDueUtc, nullptr);
    std::vector<DataKeyEdit> edits;
    // Turns the write's list back into plain edits, where a removal is told by the null value and
    // not by the remove flag. The edits hold pointers taken from write, so write has to stay as it
    // is while they are used.
    for (size_t i = 0; i < write.count; ++i)
        edits.push_back({write.keys[i].section, write.keys[i].key, write.keys[i].remove ? nullptr : write.keys[i].value});
    for (const data_file_cases::Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFileRead before = LookUp(c.text);
        // The edited text goes back through the lookup, so the editor and the lookup must agree on
        // where a section begins and which line is the key, even in malformed fixtures.
        const DataFileRead after = LookUp(Edit(c.text, edits));
        EXPECT_TRUE(DataWriteShown(write, after));
        for (const data_file_cases::Lookup& l : data_file_cases::Lookups()) {
            // These are the keys the write itself sets or removes; their readings are meant to
            // differ, and DataWriteShown has judged them already.
            if (l.section == kSectionAutoClose &&
                (l.key == kKeyRestartDue || l.key == kKeyLastStart || l.key == kKeyRestartDueUtc || l.key == kKeyRestartDueBy))
                continue;
            EXPECT_EQ(data_file_cases::LookUp(after, l), data_file_cases::LookUp(before, l))
                << data_file_cases::Describe(l);
        }
    }
}

TEST(DataFileWrite, ShownOnlyAsWritten) {
    // One value and one removal, and both must show. The row with RESTARTDUEUTC=x has the right
    // value and fails by the leftover key alone.
    DataWrite write = {};
    AddKeyToWrite(&write, kSectionAutoClose, kKeyRestartDue, "2027/01/04 23:45");
    AddKeyToWrite(&write, kSectionAutoClose, kKeyRestartDueUtc, nullptr);
    struct Row {
        const char* name;
        std::string text;
        bool shown;
    };
    // The longer value begins with the written one, so a comparison of the first characters would
    // not be enough.
    const std::vector<Row> rows = {
        {"as written", "[AUTOCLOSE]\r\nRESTARTDUE=2027/01/04 23:45\r\n", true},
        {"another value", "[AUTOCLOSE]\r\nRESTARTDUE=2027/01/04 23:46\r\n", false},
        {"the value in quotes is not what was written", "[AUTOCLOSE]\r\nRESTARTDUE=\"2027/01/04 23:45\"\r\n", false},
        {"a longer value", "[AUTOCLOSE]\r\nRESTARTDUE=2027/01/04 23:45:00\r\n", false},
        {"a bare name", "[AUTOCLOSE]\r\nRESTARTDUE\r\n", false},
        {"a removed key still there", "[AUTOCLOSE]\r\nRESTARTDUE=2027/01/04 23:45\r\nRESTARTDUEUTC=x\r\n", false},
        {"lost altogether", "[AUTOCLOSE]\r\nLASTCLOSE=MON\r\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DataWriteShown(write, LookUp(row.text)), row.shown);
    }
    // The same text as the first row, which passes: only the state makes the answer false here.
    DataFileRead busy = LookUp("[AUTOCLOSE]\r\nRESTARTDUE=2027/01/04 23:45\r\n");
    busy.state = DataFileState::Busy;
    EXPECT_FALSE(DataWriteShown(write, busy));
    // A missing file shows a removal, and nothing written.
    DataWrite removal = {};
    AddKeyToWrite(&removal, kSectionAutoClose, kKeyRestartDue, nullptr);
    DataFileRead missing = LookUp("");
    missing.state = DataFileState::Missing;
    EXPECT_TRUE(DataWriteShown(removal, missing));
    EXPECT_FALSE(DataWriteShown(write, missing));
}

// The same error can mean different things: path not found is NoFolder when the file was to be
// created, but Changed when a file that had been read was to be opened. That is why the function
// is told which of the two was tried.
TEST(DataFileWrite, OpenErrors) {
    struct Row {
        uint32_t error;
        bool creating;
        DataWriteResult result;
    };
    const Row rows[] = {
        {kErrorFileExists, true, DataWriteResult::Changed},  {kErrorFileAlreadyExists, true, DataWriteResult::Changed},
        {kErrorPathNotFound, true, DataWriteResult::NoFolder}, {kErrorFileNotFound, false, DataWriteResult::Changed},
        {kErrorPathNotFound, false, DataWriteResult::Changed}, {32 /* sharing */, false, DataWriteResult::Busy},
        {5 /* denied */, true, DataWriteResult::Busy},         {33 /* lock */, false, DataWriteResult::Busy},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        EXPECT_EQ(DataWriteResultAfterOpenError(row.error, row.creating), row.result);
    }
}

// Writes that fail to hold: said once a minute after the first, once per spell.
TEST(DataFileWrite, AMinuteOfWritesThatDoNotHoldIsSaidOnce) {
    WriteWatch watch = {};
    // The first failure only starts the spell at 1000. At 60999 it has lasted 59999 ms, one short
    // of the minute; at 61000 it is full. By 200000 the spell has been reported, so nothing more
    // is said.
    EXPECT_FALSE(NoteWriteNotHeld(&watch, 1000));
    EXPECT_FALSE(NoteWriteNotHeld(&watch, 60999));
    EXPECT_TRUE(NoteWriteNotHeld(&watch, 61000));
    EXPECT_FALSE(NoteWriteNotHeld(&watch, 200000));
    // The tick count wraps.
    WriteWatch wrapping = {};
    // This is 4096 ms before the count wraps. A minute later it reads 55904, less than where the
    // spell began, so only an unsigned difference gives the right length.
    EXPECT_FALSE(NoteWriteNotHeld(&wrapping, 0xFFFFF000u));
    EXPECT_TRUE(NoteWriteNotHeld(&wrapping, 0xFFFFF000u + kUnwritableReportMs));

    // Through the program's own spell: a write that held ends it.
    ResetWorld(1);
    // Set as the standing result and not queued, so that each write in the loop is refused.
    g_world.dataWriteResult = DataWriteResult::Busy;
    DataWrite write = {};
    AddKeyToWrite(&write, kSectionRacs, kKeyAutoStartOccured, "1");
    DataFileRead read;
    std::vector<int> said;
    // The first failure falls on tick count 0, so a start of 0 must count as a spell under way;
    // otherwise the first report would come at 70.
    for (int second = 0; second <= 150; second += 10) {
        g_world.nowMs = second * 1000;
        ReadDataFile(&read);
        // Counted before and after the write, so that a new line is credited to the second in
        // which it was logged.
        const int before = g_world.Count("log Autostart cannot write the fax server data file - retrying...");
        EXPECT_EQ(MakeDataWrite(write, &read), DataWriteResult::Busy);
        if (g_world.Count("log Autostart cannot write the fax server data file - retrying...") > before)
            said.push_back(second);
        // Comes after the failed write of second 70 and ends the spell. The next failure, at 80,
        // starts a new one, which is a minute old at 140.
        if (second == 70) NoteDataWriteHeld();
    }
    EXPECT_EQ(said, (std::vector<int>{60, 140}));
}
