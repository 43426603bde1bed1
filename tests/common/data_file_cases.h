// Data files and what reading their keys gives, run natively against the
// lookup alone and under Wine against GetPrivateProfileStringA/IntA on the
// same files: the platform is the yardstick.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "files/data_file.h"

namespace data_file_cases {

// One read as the program makes it: a string with a default and a capacity,
// or (capacity 0) a number with the default 0.
struct Lookup {
    // The section and key are pointers that are only held here, so whatever they point at must
    // outlive the Lookup. The kSection and kKey constants do.
    const char* section;
    const char* key;
    // Plays no part when capacity is 0: LookUp then asks for a number and passes 0 as the default.
    const char* defaultText;
    // Counts the terminator, so 5 leaves room for four characters. It may not exceed
    // kCapDataValueMax, the size of the buffer LookUp reads into.
    size_t capacity;
};

// The value is compared as text in the form LookUp returns, so a number that is missing from the
// file is expected as "0", not as an empty string.
struct Expect {
    Lookup lookup;
    std::string value;  // a number as decimal text
};

struct Case {
    std::string name;
    // The exact bytes of the file. It may hold NULs, so it has to be handed on with its size;
    // taken as a C string it would end at the first one.
    std::string text;
    std::vector<Expect> expects;  // none for the generated cases
};

// Every read the program makes, and the same keys at other capacities.
inline std::vector<Lookup> Lookups() {
    // The same key can stand here more than once, since the default and the capacity both shape
    // the answer: LASTCLOSETIME is read once with "NONE" and once with an empty default and
    // another capacity.
    std::vector<Lookup> lookups = {
        {kSectionFaxServerMain, kKeyValidCloseDown, "", 0},
        {kSectionAutoClose, kKeyLastClose, "NONE", kCapLastClose},
        {kSectionAutoClose, kKeyLastCloseTime, "NONE", kCapLastCloseTime},
        {kSectionAutoClose, kKeyRestartPeriod, "NONE", kCapRestartPeriod},
        {kSectionAutoClose, kKeyLastStart, "NONE", kCapLastStart},
        {kSectionAutoClose, kKeyLastStartDate, "NONE", kCapLastStartDate},
        {kSectionAutoClose, kKeyLastCloseTime, "", kCapClosedTimeShown},
        {kSectionServer, kKeyHwnd, "0", kCapHwnd},
        {kSectionAutoClose, kKeyRestartDue, "", kCapRestartDue},
        {kSectionAutoClose, kKeyRestartDueHwnd, "", kCapRestartDueHwnd},
        {kSectionAutoClose, kKeyRestartDueUtc, "", kCapRestartDue},
        {kSectionServer, kKeyHwnd, "", kCapRestartDueHwnd},
    };
    // Only the section and the key of these entries are used; the loop below supplies its own
    // defaults and capacities.
    const Lookup keys[] = {
        {kSectionFaxServerMain, kKeyValidCloseDown, "", 0}, {kSectionAutoClose, kKeyLastClose, "", 0},
        {kSectionAutoClose, kKeyLastCloseTime, "", 0},      {kSectionAutoClose, kKeyRestartPeriod, "", 0},
        {kSectionAutoClose, kKeyLastStart, "", 0},          {kSectionAutoClose, kKeyLastStartDate, "", 0},
        {kSectionServer, kKeyHwnd, "", 0},
    };
    for (const Lookup& k : keys) {
        // The number read of this key is already in the list above, so it is not added twice. The
        // test compares addresses, not text, which works because both sides come from the same
        // constant. With the 12 reads above, the result is 12 + 6 + 7 * 5 = 53 lookups.
        if (k.key != kKeyValidCloseDown) lookups.push_back({k.section, k.key, "", 0});
        // Capacity 1 has room for the terminator only. The default "dflt" needs five bytes, so 1,
        // 2 and 4 are too small for it while 7 and 30 hold it whole.
        for (size_t capacity : {1u, 2u, 4u, 7u, 30u})
            lookups.push_back({k.section, k.key, "dflt", capacity});
    }
    return lookups;
}

// Capacity 0 selects the number read, anything else the string read. The buffer is not cleared
// first, so the result rests on ReadDataString leaving a terminated text in it, and the returned
// string ends at the first NUL.
inline std::string LookUp(const DataFileRead& read, const Lookup& l) {
    if (l.capacity == 0) return std::to_string(ReadDataInt(read, l.section, l.key, 0));
    char value[kCapDataValueMax];
    ReadDataString(read, l.section, l.key, l.defaultText, value, l.capacity);
    return value;
}

// Labels a read for messages, as in "AUTOCLOSE/LASTCLOSE cap 5". The default is left out, so two
// reads that differ only in it would get the same label.
inline std::string Describe(const Lookup& l) {
    return std::string(l.section) + "/" + l.key + (l.capacity ? " cap " + std::to_string(l.capacity) : " int");
}

const Lookup kValidCloseDown = {kSectionFaxServerMain, kKeyValidCloseDown, "", 0};
// Room for four characters: SUNDAY is read as SUND.
const Lookup kLastClose = {kSectionAutoClose, kKeyLastClose, "NONE", kCapLastClose};
// With the "NONE" default, a missing key can be told from one that is present but empty. The same
// key is read by kShown, where both give an empty text.
const Lookup kLastCloseTime = {kSectionAutoClose, kKeyLastCloseTime, "NONE", kCapLastCloseTime};
const Lookup kRestartPeriod = {kSectionAutoClose, kKeyRestartPeriod, "NONE", kCapRestartPeriod};
const Lookup kLastStart = {kSectionAutoClose, kKeyLastStart, "NONE", kCapLastStart};
// Cuts the same value earlier than kLastCloseTime does: of 600 characters it keeps 259, the other
// 511.
const Lookup kShown = {kSectionAutoClose, kKeyLastCloseTime, "", kCapClosedTimeShown};
const Lookup kHwnd = {kSectionServer, kKeyHwnd, "0", kCapHwnd};
const Lookup kRestartDue = {kSectionAutoClose, kKeyRestartDue, "", kCapRestartDue};
const Lookup kRestartDueHwnd = {kSectionAutoClose, kKeyRestartDueHwnd, "", kCapRestartDueHwnd};
// Takes the capacity of kRestartDueHwnd on purpose of comparison: both handles are cut at the same
// 31 characters, so an overlong one is shortened alike on either side.
const Lookup kHwndCompared = {kSectionServer, kKeyHwnd, "", kCapRestartDueHwnd};

// Expects text with bare LFs. A text that already has CR LF would come out with CR CR LF, since
// the CR is copied and the LF still gains another.
inline std::string Crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Cases with answers written out by hand: first whole files, each showing a few rules of the
// lookup, then one small file for each number text.
inline std::vector<Case> HandWrittenCases() {
    // Longer than the largest text expected back, 511 characters, so each read of it in the
    // capacity case has to cut.
    const std::string long600(600, '7');
    // About 15 kB of other keys, which push the wanted section far into the file, so a lookup that
    // stops after an early part of it fails the case.
    const std::string padding = [] {
        std::string p = "[OTHER]\r\n";
        for (int i = 0; i < 400; ++i) p += "KEY" + std::to_string(i) + "=some text of the server's own\r\n";
        return p;
    }();
    // Some answers are easy to misjudge. Only the first section of a name is searched, so
    // RESTARTPERIOD in a second [autoclose] reads NONE. A bare LASTCLOSETIME without "=" counts as
    // the key and hides the proper line after it. Quotes go only as a matching pair, so "MON'
    // keeps both marks. A quoted MOND read at capacity 5 gives MON, though an unquoted SUNDAY
    // gives SUND.
    std::vector<Case> cases = {
        {"plain, CR LF",
         Crlf("; written by the fax server\n[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n[AUTOCLOSE]\nLASTCLOSE=MON\n"
              "LASTCLOSETIME=22:30\nRESTARTPERIOD=03:45\nLASTSTART=TUE\n[SERVER]\nHWND=4242\n"),
         {{kValidCloseDown, "1"}, {kLastClose, "MON"}, {kLastCloseTime, "22:30"}, {kRestartPeriod, "03:45"},
          {kLastStart, "TUE"}, {kShown, "22:30"}, {kHwnd, "4242"}}},
        {"names without regard to case, blanks around names and values",
         "  [autoclose]\n  lastclose =  TUE  \n\tLastCloseTime\t=\t07:05\t\r\n[Server]\nhwnd=  12 34 \n",
         {{kLastClose, "TUE"}, {kLastCloseTime, "07:05"}, {kHwnd, "12 34"}}},
        {"the first section and the first key of a name",
         "[AUTOCLOSE]\nLASTCLOSE=MON\nLASTCLOSE=TUE\n[FAXSERVERMAIN]\nVALIDCLOSEDOWN=0\n[autoclose]\n"
         "LASTCLOSE=WED\nRESTARTPERIOD=01:00\n[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n",
         {{kLastClose, "MON"}, {kRestartPeriod, "NONE"}, {kValidCloseDown, "0"}}},
        {"comment lines, a bare name, no comment after a value",
         "; LASTCLOSE=SUN\n[AUTOCLOSE]\n;LASTCLOSE=SUN\nLASTCLOSETIME\nLASTCLOSETIME=10:00\n"
         "RESTARTPERIOD=02:00 ; not a comment\n# LASTSTART=MON\n",
         {{kLastClose, "NONE"}, {kLastCloseTime, "NONE"}, {kShown, ""}, {kRestartPeriod, "02:00 ; not a comment"},
          {kLastStart, "NONE"}}},
        {"an owed restart's record, and a handle longer than it is compared",
         "[AUTOCLOSE]\nRESTARTDUE = 2026/12/14 23:45 \nRESTARTDUEHWND=\"4242\"\n[SERVER]\n"
         "HWND=123456789012345678901234567890123456\n",
         {{kRestartDue, "2026/12/14 23:45"}, {kRestartDueHwnd, "4242"},
          {kHwndCompared, "1234567890123456789012345678901"}}},
        {"LF only and no final line break", "[AUTOCLOSE]\nLASTCLOSE=FRI\nRESTARTPERIOD=00:30",
         {{kLastClose, "FRI"}, {kRestartPeriod, "00:30"}}},
        {"values in quotes",
         "[AUTOCLOSE]\nLASTCLOSETIME=\"22:30\"\nRESTARTPERIOD='01:00'\nLASTSTART=\"MON'\n[SERVER]\nHWND=\"\n"
         "[FAXSERVERMAIN]\nVALIDCLOSEDOWN=\"7\"\n",
         {{kLastCloseTime, "22:30"}, {kRestartPeriod, "01:00"}, {kLastStart, "\"MON'"}, {kHwnd, "\""},
          {kValidCloseDown, "7"}}},
        {"quoted values at the cut", "[AUTOCLOSE]\nLASTCLOSE=\"MON\"\nLASTCLOSETIME=\"SUNDAY\"\n",
         {{kLastClose, "MON"}, {kLastCloseTime, "SUNDAY"}}},
        {"a quoted value one longer than it fits", "[AUTOCLOSE]\nLASTCLOSE=\"MOND\"\n", {{kLastClose, "MON"}}},
        {"values cut to their capacity",
         "[AUTOCLOSE]\nLASTCLOSE=SUNDAY\nRESTARTPERIOD=" + long600 + "\nLASTCLOSETIME=" + long600 + "\n",
         {{kLastClose, "SUND"}, {kRestartPeriod, std::string(63, '7')}, {kLastCloseTime, std::string(511, '7')},
          {kShown, std::string(259, '7')}}},
        {"a key past the first kilobytes",
         padding + "[AUTOCLOSE]\r\nLASTCLOSE=SAT\r\n[SERVER]\r\n" + std::string(5000, ' ') + "HWND=77\r\n",
         {{kLastClose, "SAT"}, {kHwnd, "77"}}},
        {"an empty file", "",
         {{kValidCloseDown, "0"}, {kLastClose, "NONE"}, {kLastCloseTime, "NONE"}, {kShown, ""}, {kHwnd, "0"}}},
        {"cut in a key's name", "[AUTOCLOSE]\nLASTCLOSE=TUE\nLASTCLOSETI", {{kLastClose, "TUE"}, {kLastCloseTime, "NONE"}}},
        {"cut in a value", "[AUTOCLOSE]\r\nLASTCLOSETIME=22:", {{kLastCloseTime, "22:"}}},
        {"empty values",
         "[AUTOCLOSE]\nLASTCLOSETIME=\nRESTARTPERIOD=   \n[FAXSERVERMAIN]\nVALIDCLOSEDOWN=\n[SERVER]\nHWND=\n",
         {{kLastCloseTime, ""}, {kRestartPeriod, ""}, {kValidCloseDown, "0"}, {kHwnd, ""}}},
        {"section headers", "[ AUTOCLOSE ]\nLASTCLOSE=MON\n[AUTOCLOSE]x\nLASTCLOSETIME=1:00\n[SERVER]]\nHWND=5\n"
                            "[AUTOCLOSE\nRESTARTPERIOD=2:00\n",
         {{kLastClose, "MON"}, {kLastCloseTime, "NONE"}, {kHwnd, "0"}, {kRestartPeriod, "NONE"}}},
        {"a UTF-8 mark before the first section", "\xEF\xBB\xBF[AUTOCLOSE]\r\nLASTCLOSE=WED\r\n", {{kLastClose, "WED"}}},
        {"a CR alone ends a line", "[AUTOCLOSE]\nLASTCLOSETIME=10\r00\rLASTCLOSE=TUE\r[SERVER]\rHWND=3",
         {{kLastCloseTime, "10"}, {kLastClose, "TUE"}, {kHwnd, "3"}}},
        {"bytes of the upper half",
         [] {
             // The x at each end keeps the 128 high bytes inside the value, where none can be
             // trimmed as an outer blank. No answer is written for this case, so it says something
             // only when two readers are compared on it.
             std::string t = "[AUTOCLOSE]\nLASTSTART=x";
             for (int b = 0x80; b <= 0xFF; ++b) t += static_cast<char>(b);
             return t + "x\n";
         }(),
         {}},
        {"NUL in names and values",
         [] {
             // Built by count, because a "\0" literal added to a string would be taken as empty
             // and add nothing.
             const std::string nul(1, '\0');
             // A name or value ends at the NUL: "LASTCLOSE", NUL, "junk" is the key LASTCLOSE, and
             // [SERVER with a NUL before the bracket is found as SERVER, giving 9. RESTARTPERIOD
             // keeps the blank before its NUL, as "01:00 ", because that blank is not at the end
             // of the line.
             return "[AUTOCLOSE]\nLASTCLOSE" + nul + "junk=THU\nLASTCLOSETIME=10:" + nul + " 00\nRESTARTPERIOD =01:00 " +
                    nul + " x\n[SERVER" + nul + "]\nHWND=9\n[SERV" + nul + "ER]\nHWND=8\n";
         }(),
         {{kLastClose, "THU"}, {kLastCloseTime, "10:"}, {kRestartPeriod, "01:00 "}, {kHwnd, "9"}}},
    };
    // Numbers as GetPrivateProfileIntA reads them.
    const struct {
        const char* text;
        const char* value;
    } numbers[] = {
        {"1", "1"},          {" -7", "-7"},       {"+12x", "12"},     {"4294967297", "1"},
        {"0x10", "16"},       {"0X1f", "0"},      {"-0x10", "-16"},   {"0x", "0"},
        {"0xFFFFFFFF", "-1"}, {"0b101", "5"},      {"0o17", "15"},     {"010", "10"},
        {"0x1g", "1"},        {"0b2", "0"},        {"0o19", "1"},       {"abc", "0"},        {"\"3\"", "3"},     {"2147483648", "-2147483648"},
        {"-0", "0"},         {"- 5", "0"},        {"\x01" "5", "5"},
        {"0000000000000000000000000001", "1"}, {"00000000000000000000000000001", "1"},
        {"000000000000000000000000000001", "0"},
    };
    // Each text becomes a file with that one key, and also the case's name, so a failure shows the
    // text that was misread.
    for (const auto& n : numbers)
        cases.push_back({std::string("VALIDCLOSEDOWN=") + n.text,
                         std::string("[FAXSERVERMAIN]\r\nVALIDCLOSEDOWN=") + n.text + "\r\n",
                         {{kValidCloseDown, n.value}}});
    return cases;
}

// Every byte but LF as a blank candidate: before and after a value, after a
// key's name, before a line, and inside a section header.
inline std::vector<Case> GeneratedCases() {
    std::vector<Case> cases;
    // Gives 254 cases: 1 to 255 without LF, which would split the lines. CR stays in, although it
    // ends a line too. NUL has its own hand-written case.
    for (int b = 1; b <= 255; ++b) {
        if (b == '\n') continue;
        const std::string c(1, static_cast<char>(b));
        char name[32];
        std::snprintf(name, sizeof name, "byte 0x%02X", b);
        // LASTCLOSE can read MON only if the header holding the byte counts as AUTOCLOSE, because
        // the plain [AUTOCLOSE] after it has no such key. In HWND the byte stands alone between
        // quotes, which shows whether a blank survives there.
        cases.push_back({name,
                         "[AUTOCLOSE" + c + "]\r\nLASTCLOSE=MON\r\n[AUTOCLOSE]\r\nLASTCLOSETIME=" + c + "1" + c +
                             "\r\nRESTARTPERIOD" + c + "=2\r\n" + c + "LASTSTART=3" + c + c + "\r\n" +
                             "[FAXSERVERMAIN]\r\nVALIDCLOSEDOWN=" + c + "4" + c + "\r\n" + c + "[SERVER]\r\nHWND=\"" +
                             c + "\"\r\n",
                         {}});
    }
    return cases;
}

}  // namespace data_file_cases
