// Writes into the data file, of the kinds the program makes: each case one or
// more rewrites of the file, each rewrite its edits in order. Run under Wine
// against WritePrivateProfileStringA on every data file of data_file_cases.h
// and on those below.
#pragma once

#include <string>
#include <vector>

#include "data_file_cases.h"
#include "files/data_file.h"

namespace data_edit_cases {

using Write = std::vector<DataKeyEdit>;  // one rewrite of the file

struct Case {
    std::string name;
    std::vector<Write> writes;
};

const char kDueLocal[] = "2027/01/04 23:45";
const char kDueUtc[] = "2027/01/04 22:45";
const char kDueBy[] = "S-1-5-21-1-2-3-1001:1";

// The owed restart's record, as the backup monitor writes it.
inline Write Record(const char* hwnd, const char* by) {
    return {{kSectionAutoClose, kKeyRestartDueHwnd, hwnd},
            {kSectionAutoClose, kKeyRestartDueUtc, kDueUtc},
            {kSectionAutoClose, kKeyRestartDueBy, by},
            {kSectionAutoClose, kKeyRestartDue, kDueLocal}};
}

// Data files of the shapes writes meet, beside those of data_file_cases.h:
// blank lines, comments at a section's end, a record already there, files
// without a last line end. CR LF unless told.
inline std::vector<data_file_cases::Case> EditFixtures() {
    return {
        {"blank lines before, between and inside sections",
         "\r\n\r\n[AUTOCLOSE]\r\nLASTCLOSE=MON\r\n\r\nLASTCLOSETIME=22:30\r\n\r\n\r\n[SERVER]\r\n\r\nHWND=1\r\n\r\n",
         {}},
        {"a section that ends in a comment",
         "[AUTOCLOSE]\r\nLASTCLOSE=MON\r\n; the server's own note\r\n[SERVER]\r\nHWND=1\r\n; the last line\r\n", {}},
        {"an empty section before another", "[AUTOCLOSE]\r\n[RACS]\r\n[SERVER]\r\nHWND=1\r\n", {}},
        {"keys written standing in lower case, with blanks",
         "[autoclose]\r\n  laststart  =  TUE \r\n\trestartdue\t= 2026/12/14 23:45\r\n[racs]\r\nautostartoccured = 0\r\n",
         {}},
        {"the record there, and a server's other sections",
         "; written by the fax server\r\n[FAXSERVERMAIN]\r\nVALIDCLOSEDOWN=1\r\nLINES=4\r\n[AUTOCLOSE]\r\n"
         "LASTCLOSE=MON\r\nLASTCLOSETIME=22:30\r\nRESTARTPERIOD=01:15\r\nRESTARTDUEHWND=4242\r\n"
         "RESTARTDUEUTC=2026/12/14 22:45\r\nRESTARTDUEBY=S-1-5-21-9-8-7-500:2\r\nRESTARTDUE=2026/12/14 23:45\r\n"
         "[SAFETYSTART]\r\nRESTARTED=0\r\n[RACS]\r\nAUTOSTARTOCCURED=0\r\n[SERVER]\r\nHWND=4242\r\nWRITES=17\r\n",
         {}},
        {"a header alone, no line end", "[AUTOCLOSE]", {}},
        {"a comment alone, no line end", "; nothing yet", {}},
        {"LF only, a blank last line", "[AUTOCLOSE]\nLASTCLOSE=MON\n\n[SAFETYSTART]\nRESTARTED=1\n\n", {}},
    };
}

inline std::vector<Case> EditCases() {
    return {
        {"a new value for an existing key", {{{kSectionAutoClose, kKeyLastCloseTime, "12:34:56"}}}},
        {"an existing key emptied", {{{kSectionAutoClose, kKeyRestartPeriod, ""}}}},
        {"a number for a key of another section", {{{kSectionFaxServerMain, kKeyValidCloseDown, "1"}}}},
        {"a key new to an existing section", {{{kSectionAutoClose, kKeyStartupDone, "12:34:56"}}}},
        {"a key in a new section", {{{kSectionSafetyStart, kKeyRestarted, "1"}}}},
        {"a removal", {{{kSectionAutoClose, kKeyLastClose, nullptr}}}},
        {"a removal in another section", {{{kSectionServer, kKeyHwnd, nullptr}}}},
        {"a removal of a key that is not there", {{{kSectionAutoClose, kKeyRestartDueBy, nullptr}}}},
        {"a removal in a section that is not there", {{{kSectionRacs, kKeyAutoStartOccured, nullptr}}}},
        {"the launch's marks",
         {{{kSectionAutoClose, kKeyStartupDone, "12:34:56"}, {kSectionRacs, kKeyAutoStartOccured, "1"}}}},
        {"the owed record", {Record("", kDueBy)}},
        {"the owed record, then the keys after the launch with the record removed",
         {Record("", kDueBy),
          {{kSectionAutoClose, kKeyLastStart, "MON"},
           {kSectionAutoClose, kKeyLastStartDate, "2027/01/04"},
           {kSectionAutoClose, kKeyRestartDue, nullptr},
           {kSectionAutoClose, kKeyRestartDueHwnd, nullptr},
           {kSectionAutoClose, kKeyRestartDueUtc, nullptr},
           {kSectionAutoClose, kKeyRestartDueBy, nullptr}}}},
        {"the owed record, then written again by a copy that tells no writer",
         {Record("", kDueBy), Record("4242", nullptr)}},
        {"one key written, written again and removed in one write, beside others",
         {{{kSectionAutoClose, kKeyLastStart, "MON"},
           {kSectionRacs, kKeyAutoStartOccured, "1"},
           {kSectionAutoClose, kKeyLastStart, ""},
           {kSectionSafetyStart, kKeyRestarted, "1"},
           {kSectionAutoClose, kKeyLastStart, nullptr},
           {kSectionAutoClose, kKeyLastCloseTime, "2027/01/04 23:45"}}}},
    };
}

}  // namespace data_edit_cases
