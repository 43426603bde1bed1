// The custom action's decisions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/copies.h"
#include "supervision/update_signal.h"

namespace {

// For failure messages: ASCII as it is, any other unit as its number.
std::string Shown(const WideText& text) {
    std::string shown;
    // The loop walks UTF-16 units, not characters, so U+1F4E0 in a path shows as its two
    // surrogates, <55357><56544>, and a tab as <9>. The result is for reading only: a text that
    // really holds "<9>" looks the same as one with a tab.
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F)
            shown.push_back(static_cast<char>(c));
        else
            shown += "<" + std::to_string(static_cast<unsigned>(c)) + ">";
    }
    return shown;
}

// An empty part is found in every text, so a row that lists one checks nothing.
bool Contains(const WideText& text, const WideText& part) { return text.find(part) != WideText::npos; }

// The two users differ only in the last digit, so a comparison that stops short of the end takes
// one for the other and fails the rows that use both.
const WideText kUser = u"S-1-5-21-1004336348-1177238915-682003330-1001";
const WideText kOtherUser = u"S-1-5-21-1004336348-1177238915-682003330-1002";
// LocalSystem, the account the installer's service runs under. It is also a prefix of S-1-5-180,
// which the SID rows below use.
const WideText kSystem = u"S-1-5-18";

}  // namespace

// The role a copy is started again in is the one the program gave itself
// from the same command line.
TEST(InstallerCopies, ModeOfCommandLine) {
    // P outranks B wherever each stands: "/B /P" gives the crash watch. In the unquoted row with a
    // blank, the name ends at that blank, so "Fax\Programs\autostartup.exe /B" is searched and its
    // "\P" decides before the "/B". Null and empty are different inputs with different results,
    // which is why the field is a plain pointer and not a string.
    const struct {
        const char* commandLine;
        RunMode expected;
    } cases[] = {
        {"\"C:\\Velmora\\autostartup.exe\" /P", RunMode::PermanentMonitor},
        {"\"C:\\Velmora\\autostartup.exe\" /B", RunMode::BackupMonitor},
        {"\"C:\\Velmora\\autostartup.exe\"", RunMode::AutoServerStart},
        {"\"C:\\Velmora\\autostartup.exe\" -P", RunMode::AutoServerStart},
        {"C:\\Velmora\\autostartup.exe /b", RunMode::BackupMonitor},
        // The quoted name is not searched, even where it holds a switch.
        {"\"C:\\Programs\\Velmora\\autostartup.exe\" /B", RunMode::BackupMonitor},
        // Unquoted with a blank, the rest of the name counts, as for the program.
        {"C:\\Velmora Fax\\Programs\\autostartup.exe /B", RunMode::PermanentMonitor},
        {"autostartup.exe /B /P", RunMode::PermanentMonitor},
        {"", RunMode::AutoServerStart},
        // Unreadable: the crash watch, which resumes an owed restart itself.
        {nullptr, RunMode::PermanentMonitor},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModeOfCommandLine(c.commandLine), c.expected)
            << "command line: " << (c.commandLine != nullptr ? c.commandLine : "(unreadable)");
}

// A copy is started from its own program, with its switch, in the folder it
// ran in, or its program's folder where that is unknown.
TEST(InstallerCopies, CommandLineAndFolder) {
    // The path is quoted in each row, also without a blank in it, and the switch stands outside
    // the quotes. That lets ModeOfCommandLine read the same role back: without quotes, the rest of
    // "C:\Program Files\..." after the blank would be searched for switches too. The auto start
    // has no switch, and nothing follows its closing quote, not even a blank.
    const struct {
        RunMode mode;
        WideText path;
        WideText commandLine;
        WideText folder;
    } cases[] = {
        {RunMode::PermanentMonitor, u"C:\\Velmora\\autostartup.exe", u"\"C:\\Velmora\\autostartup.exe\" /P",
         u"C:\\Velmora"},
        {RunMode::BackupMonitor, u"C:\\Program Files\\Velmora\\autostartup.exe",
         u"\"C:\\Program Files\\Velmora\\autostartup.exe\" /B", u"C:\\Program Files\\Velmora"},
        {RunMode::AutoServerStart, u"D:\\Fax\\autostartup.exe", u"\"D:\\Fax\\autostartup.exe\"", u"D:\\Fax"},
        // A root's file keeps the root: "C:" alone would be the drive's current folder.
        {RunMode::PermanentMonitor, u"C:\\autostartup.exe", u"\"C:\\autostartup.exe\" /P", u"C:\\"},
        {RunMode::PermanentMonitor, u"\\\\fax\\share\\autostartup.exe", u"\"\\\\fax\\share\\autostartup.exe\" /P",
         u"\\\\fax\\share"},
        {RunMode::PermanentMonitor, u"autostartup.exe", u"\"autostartup.exe\" /P", u""},
    };
    for (const auto& c : cases) {
        // Copy is filled by position: session, mode, user SID, program path, folder it ran in,
        // elevated. The folder is left unknown here, so StartFolderOf has to fall back on the
        // program's folder and must agree with FolderOf. Session and user have no part in these
        // results.
        const Copy copy = {1, c.mode, kUser, c.path, u"", false};
        EXPECT_EQ(CommandLineOf(copy), c.commandLine) << Shown(c.path);
        EXPECT_EQ(FolderOf(c.path), c.folder) << Shown(c.path);
        EXPECT_EQ(StartFolderOf(copy), c.folder) << Shown(c.path);
    }

    // A copy set up by hand may run one program in another server's folder.
    const struct {
        // A known folder is handed back as it was recorded, with its trailing backslash. The
        // fallback in the last row is cut from the path and has none, so the same folder can come
        // out in two spellings, "C:\Velmora\" and "C:\Velmora".
        WideText path;
        WideText currentDir;
        WideText startFolder;
    } folders[] = {
        {u"C:\\Velmora\\autostartup.exe", u"D:\\Second Fax\\", u"D:\\Second Fax\\"},
        {u"C:\\Velmora\\autostartup.exe", u"C:\\Velmora\\", u"C:\\Velmora\\"},
        {u"C:\\Velmora\\autostartup.exe", u"", u"C:\\Velmora"},
    };
    for (const auto& c : folders)
        EXPECT_EQ(StartFolderOf({1, RunMode::PermanentMonitor, kUser, c.path, c.currentDir, false}), c.startFolder)
            << Shown(c.currentDir);
}

TEST(InstallerCopies, FileInFolder) {
    // A separator is added only where the folder does not end in one, and a forward slash counts
    // as one, so "C:\" does not become "C:\\autostartup.exe". An empty folder gives the bare name:
    // with a separator in front it would mean the root of the current drive.
    const struct {
        WideText folder;
        WideText expected;
    } cases[] = {
        {u"C:\\Velmora\\", u"C:\\Velmora\\autostartup.exe"},
        {u"C:\\Velmora", u"C:\\Velmora\\autostartup.exe"},
        {u"C:/Velmora/", u"C:/Velmora/autostartup.exe"},
        {u"C:\\", u"C:\\autostartup.exe"},
        {u"", u"autostartup.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileInFolder(c.folder, "autostartup.exe"), c.expected) << Shown(c.folder);
}

TEST(InstallerCopies, ProgramImageRemovalAndSids) {
    // The last part of the path is compared whole and without regard to case. A search for the
    // name would accept "C:\autostartup.exe\x.exe", and a look at the end of the text alone would
    // accept "xautostartup.exe".
    const struct {
        WideText name;
        bool expected;
    } images[] = {
        {u"autostartup.exe", true},          {u"AUTOSTARTUP.EXE", true},
        {u"C:\\Velmora\\AutoStartup.exe", true}, {u"autostartup.exe.bak", false},
        {u"xautostartup.exe", false},        {u"autostartup", false},
        {u"C:\\autostartup.exe\\x.exe", false}, {u"", false},
    };
    for (const auto& c : images) EXPECT_EQ(IsProgramImage(c.name), c.expected) << Shown(c.name);

    // Only the one word ALL, in either case, counts as a removal. A list that holds ALL beside
    // another name does not, so a search for the word within the text would be wrong.
    const struct {
        WideText remove;
        bool expected;
    } removes[] = {{u"ALL", true}, {u"all", true}, {u"", false}, {u"Program", false}, {u"ALL,Program", false}};
    for (const auto& c : removes) EXPECT_EQ(IsRemoval(c.remove), c.expected) << Shown(c.remove);

    // An empty SID stands for an unknown user and matches nothing, not even another empty one.
    // Otherwise two copies whose users could not be read would pass as one user's, and ChooseStart
    // could start one as somebody else.
    const struct {
        WideText a, b;
        bool expected;
    } sids[] = {
        {kUser, kUser, true},     {u"s-1-5-18", kSystem, true}, {kUser, kOtherUser, false},
        {kSystem, u"S-1-5-180", false}, {u"", u"", false},  {kSystem, u"", false},
    };
    for (const auto& c : sids) EXPECT_EQ(SameSid(c.a, c.b), c.expected) << Shown(c.a) << " / " << Shown(c.b);

    // Only an event of the system's or the Administrators' closes every user's copies.
    const struct {
        // S-1-5-32-544 is the Administrators group and S-1-5-32-545 the ordinary Users group,
        // which must not pass. The whole SID is compared, so S-1-5-32-5440 fails although it
        // begins like the right one, and an owner that could not be read counts as neither.
        WideText owner;
        bool expected;
    } owners[] = {
        {kSystem, true},   {u"S-1-5-32-544", true}, {u"s-1-5-32-544", true},
        {kUser, false},    {u"S-1-5-32-545", false}, {u"S-1-5-32-5440", false}, {u"", false},
    };
    for (const auto& c : owners) EXPECT_EQ(IsEveryonesEventOwner(c.owner), c.expected) << Shown(c.owner);
}

// The event made owned by the Administrators grants what the one made with
// the token's default owner grants.
TEST(InstallerCopies, UpdateEventSecurity) {
    // "O:BA" is the owner part of a security descriptor string, with BA for the built-in
    // Administrators. The two constants may differ in that prefix alone, so a change to the access
    // part of one has to be made in the other. Building both sides as std::string makes this a
    // comparison of text, not of pointers.
    EXPECT_EQ(std::string(kUpdateEventSecurityOwnedByAdministrators), std::string("O:BA") + kUpdateEventSecurity);
}

// Every copy that can be listed comes back from the list as it went in,
// whatever its path holds.
TEST(InstallerCopies, ListRoundTrip) {
    // The rows hold what a careless writer or reader would change: the largest 32-bit session
    // number, blanks, semicolons, percent and equals signs, a bracketed name that Windows
    // Installer would expand in formatted text, letters outside ASCII and a surrogate pair. The
    // last row is the one elevated copy, so the flag is tried both ways.
    const std::vector<Copy> copies = {
        {1, RunMode::PermanentMonitor, kUser, u"C:\\Velmora\\autostartup.exe", u"C:\\Velmora\\", false},
        {0, RunMode::BackupMonitor, kSystem, u"C:\\Program Files (x86)\\Velmora Fax\\autostartup.exe", u"", false},
        {4294967295u, RunMode::AutoServerStart, kOtherUser, u"D:\\Fax #1; a=b %PATH% 'x'\\autostartup.exe",
         u"D:\\Fax #2 [ProgramFilesFolder]\\", false},
        {7, RunMode::BackupMonitor, u"s-1-5-21-9", u"C:\\B\u00fcro\\\u6771\u4eac\\\U0001F4E0\\autostartup.exe",
         u"C:\\B\u00fcro\\\u6771\u4eac\\", false},
        {2, RunMode::PermanentMonitor, kUser, u"\\\\?\\C:\\Velmora\\autostartup.exe", u"\\\\fax\\share\\", true},
    };
    const WideText text = CopyListText(copies);
    const CopyList list = ParseCopyList(text);
    EXPECT_EQ(list.unreadLines, 0u);
    // This has to be an ASSERT: the loop below indexes both lists by the same i, and a shorter
    // parsed list would be read past its end.
    ASSERT_EQ(list.copies.size(), copies.size()) << Shown(text);
    for (size_t i = 0; i < copies.size(); ++i) {
        // The fields are compared one at a time so that a failure names the one that was lost. A
        // field added to Copy needs its own line here, or the list could drop it unnoticed.
        EXPECT_EQ(list.copies[i].session, copies[i].session) << i;
        EXPECT_EQ(list.copies[i].mode, copies[i].mode) << i;
        // The SID is compared exactly, not with SameSid. The row with a lower-case "s-1-5-21-9"
        // therefore shows that the list accepts either case and keeps it as written.
        EXPECT_EQ(list.copies[i].userSid, copies[i].userSid) << i;
        EXPECT_EQ(list.copies[i].imagePath, copies[i].imagePath) << i;
        EXPECT_EQ(list.copies[i].currentDir, copies[i].currentDir) << i;
        EXPECT_EQ(list.copies[i].elevated, copies[i].elevated) << i;
    }
    EXPECT_TRUE(ParseCopyList(CopyListText({})).copies.empty());
}

// The server-start role first: a crash watch started before the backup
// monitor would resume the owed restart itself.
TEST(InstallerCopies, StartOrder) {
    // The folder letters only name the copies. A and C are crash watches and go behind B and D,
    // which gives B, D, A, C. A stays ahead of C as listed, and the session number does not group
    // anything: D of session 3 starts before A of session 1.
    const std::vector<Copy> listed = {
        {1, RunMode::PermanentMonitor, kUser, u"C:\\A\\autostartup.exe", u"", false},
        {1, RunMode::BackupMonitor, kUser, u"C:\\B\\autostartup.exe", u"", false},
        {2, RunMode::PermanentMonitor, kUser, u"C:\\C\\autostartup.exe", u"", false},
        {3, RunMode::AutoServerStart, kUser, u"C:\\D\\autostartup.exe", u"", false},
    };
    std::vector<WideText> order;
    for (const Copy& copy : InStartOrder(listed)) order.push_back(copy.imagePath);
    EXPECT_EQ(order, (std::vector<WideText>{u"C:\\B\\autostartup.exe", u"C:\\D\\autostartup.exe",
                                           u"C:\\A\\autostartup.exe", u"C:\\C\\autostartup.exe"}));
    EXPECT_TRUE(InStartOrder({}).empty());
}

// A copy whose path or user is unknown, or would split its line, is not
// listed; the others still are. A folder it ran in that would split the line
// is listed as unknown: the copy still comes back, in its program's folder.
TEST(InstallerCopies, ListLeavesOutWhatCannotBeStarted) {
    const WideText dir = u"C:\\Velmora\\";
    const struct {
        // Tab separates the fields of a line, and CR or LF can end it, so these are the three
        // characters tried in each field. In the path or the user they cost the copy its place in
        // the list; in the folder they cost only the folder.
        Copy copy;
        bool listed;
        // Read only where the copy is listed; in the other rows it is a filler.
        WideText listedDir;
    } cases[] = {
        {{1, RunMode::PermanentMonitor, kUser, u"C:\\Velmora\\autostartup.exe", dir, false}, true, dir},
        {{1, RunMode::PermanentMonitor, kUser, u"", dir, false}, false, u""},
        {{1, RunMode::PermanentMonitor, u"", u"C:\\Velmora\\autostartup.exe", dir, false}, false, u""},
        {{1, RunMode::PermanentMonitor, kUser, u"C:\\Vel\tmora\\autostartup.exe", dir, false}, false, u""},
        {{1, RunMode::PermanentMonitor, kUser, u"C:\\Vel\nmora\\autostartup.exe", dir, false}, false, u""},
        {{1, RunMode::PermanentMonitor, kUser, u"C:\\Vel\rmora\\autostartup.exe", dir, false}, false, u""},
        {{1, RunMode::PermanentMonitor, u"S-1-5\t-18", u"C:\\Velmora\\autostartup.exe", dir, false}, false, u""},
        {{1, RunMode::PermanentMonitor, kUser, u"C:\\Velmora\\autostartup.exe", u"C:\\A\tB\\", false}, true, u""},
        {{1, RunMode::PermanentMonitor, kUser, u"C:\\Velmora\\autostartup.exe", u"C:\\A\nB\\", false}, true, u""},
        {{1, RunMode::PermanentMonitor, kUser, u"C:\\Velmora\\autostartup.exe", u"C:\\A\rB\\", false}, true, u""},
    };
    // Written after the copy under test each time, to show that a copy left out or changed does
    // not disturb the line that follows it.
    const Copy good = {3, RunMode::BackupMonitor, kSystem, u"C:\\Fax\\autostartup.exe", u"D:\\Data\\", false};
    for (const auto& c : cases) {
        const std::string shown =
            Shown(c.copy.imagePath) + " " + Shown(c.copy.userSid) + " " + Shown(c.copy.currentDir);
        EXPECT_EQ(CanListCopy(c.copy), c.listed) << shown;
        const CopyList list = ParseCopyList(CopyListText({c.copy, good}));
        // A copy that cannot be listed must leave no line at all. If it were written anyway, the
        // reader would meet a broken line and count it here.
        EXPECT_EQ(list.unreadLines, 0u) << shown;
        // The first and last elements are taken below, which is undefined on an empty vector, so a
        // wrong count has to end the test here.
        ASSERT_EQ(list.copies.size(), c.listed ? 2u : 1u) << shown;
        if (c.listed) {
            // The first element is the tested copy only when it was listed. Otherwise it is the
            // good one, whose folder is a different one.
            EXPECT_EQ(list.copies.front().currentDir, c.listedDir) << shown;
        }
        EXPECT_EQ(list.copies.back().imagePath, good.imagePath);
        EXPECT_EQ(list.copies.back().currentDir, good.currentDir);
    }
}

// What does not read as a copy is counted and left out, each line on its own.
TEST(InstallerCopies, ListMalformedLines) {
    // A line has six fields and so five tabs: session, mode letter, SID, program path, folder, and
    // E or nothing for elevated. The last two may be empty, but their tabs must still be there, as
    // the rows with a field short show.
    const WideText good = u"1\tP\tS-1-5-18\tC:\\Velmora\\autostartup.exe\tC:\\Velmora\\\t";
    const struct {
        WideText text;
        size_t copies;
        // Blank lines count neither as copies nor as unread. A line of five tabs has the right
        // number of fields but nothing in them, so it is unread: the last row gives two copies and
        // two unread lines, "garbage" and the tabs. The session limit matters because 4294967296
        // cut to 32 bits would become 0, a real session.
        size_t unread;
    } cases[] = {
        {u"", 0, 0},
        {u"\n\n\r\n", 0, 0},
        {good, 1, 0},                                       // the last line's newline may be missing
        {good + u"\r\n" + good + u"\r\n", 2, 0},            // CR LF line ends
        {u"1\tP\tS-1-5-18\tC:\\a.exe\t\t", 1, 0},           // the folder it ran in unknown
        {u"1\tP\tS-1-5-18\tC:\\a.exe\t\tE", 1, 0},          // elevated
        {u"1\tP\tS-1-5-18\tC:\\a.exe\t\te", 0, 1},
        {u"1\tP\tS-1-5-18\tC:\\a.exe\t\tEE", 0, 1},
        {u"1\tP\tS-1-5-18\tC:\\a.exe\t", 0, 1},             // a field short
        {u"1\tP\tS-1-5-18\tC:\\a.exe", 0, 1},
        {u"1\tP\tS-1-5-18\tC:\\a.exe\tC:\\\t\tx", 0, 1},    // a field too many
        {u"1\tP\tS-1-5-18\t\tC:\\\t", 0, 1},                // no path
        {u"\tP\tS-1-5-18\tC:\\a.exe\t\t", 0, 1},            // no session
        {u"-1\tP\tS-1-5-18\tC:\\a.exe\t\t", 0, 1},
        {u" 1\tP\tS-1-5-18\tC:\\a.exe\t\t", 0, 1},
        {u"4294967296\tP\tS-1-5-18\tC:\\a.exe\t\t", 0, 1},  // past 32 bits
        {u"99999999999\tP\tS-1-5-18\tC:\\a.exe\t\t", 0, 1},
        {u"4294967295\tP\tS-1-5-18\tC:\\a.exe\t\t", 1, 0},
        {u"1\tX\tS-1-5-18\tC:\\a.exe\t\t", 0, 1},           // no such mode
        {u"1\tp\tS-1-5-18\tC:\\a.exe\t\t", 0, 1},
        {u"1\tPB\tS-1-5-18\tC:\\a.exe\t\t", 0, 1},
        {u"1\t\tS-1-5-18\tC:\\a.exe\t\t", 0, 1},
        {u"1\tP\t\tC:\\a.exe\t\t", 0, 1},                   // no user
        {u"1\tP\tX-1-5-18\tC:\\a.exe\t\t", 0, 1},
        {u"1\tP\tS-1 5\tC:\\a.exe\t\t", 0, 1},
        {u"1\tP\tS-1-5-18\tC:\\a\rb.exe\t\t", 0, 1},        // a lone CR inside the path
        {u"1\tP\tS-1-5-18\tC:\\a.exe\tC:\\a\rb\\\t", 0, 1}, // or inside the folder
        {good + u"\ngarbage\n" + good + u"\n\t\t\t\t\t\n", 2, 2},
    };
    for (const auto& c : cases) {
        const CopyList list = ParseCopyList(c.text);
        EXPECT_EQ(list.copies.size(), c.copies) << Shown(c.text);
        EXPECT_EQ(list.unreadLines, c.unread) << Shown(c.text);
    }
}

// Each copy is started only as its own user: as this action's process in
// this action's session as its user, else as its session's user where that
// is the copy's (in another session, or in this one on Windows XP, whose
// console user shares session 0 with the services); never as anyone else.
TEST(InstallerCopies, ChooseStart) {
    const struct {
        const char* what;
        // Filled by position: the copy's session and user, whether this action's own session is
        // known, that session, this action's user, whether the copy's session has a user to start
        // as, that user, whether the copy was elevated, and whether the full token was had.
        StartFacts facts;
        // False in just those rows that end in AsThisProcess. There, session and user both match
        // already, so the session's user need not be looked up.
        bool asksSessionUser;
        StartWay way;
        // The reason depends on where the copy ran. In this action's own session, a missing
        // session user and a different one both give OtherUserHere; in another session they are
        // told apart as NoSessionUser and SessionOfOtherUser. An unknown copy's user comes before
        // either. The token is considered last: an elevated copy whose session now belongs to
        // someone else reports the other user, not the missing token.
        NotStartedWhy why;
    } cases[] = {
        {"the installer's own session and user (Wine, an installer run by the user)",
         {1, kUser, true, 1, kUser, false, u"", false, false}, false, StartWay::AsThisProcess, NotStartedWhy::None},
        {"session 0 as LocalSystem, a copy of LocalSystem's",
         {0, kSystem, true, 0, kSystem, false, u"", false, false}, false, StartWay::AsThisProcess, NotStartedWhy::None},
        {"session 0, a service account's copy: not as LocalSystem",
         {0, kOtherUser, true, 0, kSystem, false, u"", false, false},
         true, StartWay::NotStarted, NotStartedWhy::OtherUserHere},
        {"own session, this action's user unknown",
         {1, kUser, true, 1, u"", false, u"", false, false}, true, StartWay::NotStarted, NotStartedWhy::OtherUserHere},
        {"own session, this action's user unknown, the session's is the copy's",
         {1, kUser, true, 1, u"", true, kUser, false, false}, true, StartWay::AsSessionUser, NotStartedWhy::None},
        {"XP: the console user's copy in session 0, from LocalSystem",
         {0, kUser, true, 0, kSystem, true, kUser, false, false}, true, StartWay::AsSessionUser, NotStartedWhy::None},
        {"XP: session 0 now another user's console",
         {0, kUser, true, 0, kSystem, true, kOtherUser, false, false},
         true, StartWay::NotStarted, NotStartedWhy::OtherUserHere},
        {"Vista on: session 0 has no user",
         {0, kUser, true, 0, kSystem, false, u"", false, false},
         true, StartWay::NotStarted, NotStartedWhy::OtherUserHere},
        {"a user's session from LocalSystem's session 0",
         {1, kUser, true, 0, kSystem, true, kUser, false, false}, true, StartWay::AsSessionUser, NotStartedWhy::None},
        {"SIDs in another case",
         {1, u"s-1-5-21-1-2-3-1001", true, 0, kSystem, true, u"S-1-5-21-1-2-3-1001", false, false},
         true, StartWay::AsSessionUser, NotStartedWhy::None},
        {"the user logged off meanwhile, or no LocalSystem to ask",
         {2, kUser, true, 0, kSystem, false, u"", false, false},
         true, StartWay::NotStarted, NotStartedWhy::NoSessionUser},
        {"another user's log-on took the session",
         {2, kUser, true, 0, kSystem, true, kOtherUser, false, false},
         true, StartWay::NotStarted, NotStartedWhy::SessionOfOtherUser},
        {"the session's user unreadable",
         {2, kUser, true, 0, kSystem, true, u"", false, false},
         true, StartWay::NotStarted, NotStartedWhy::SessionOfOtherUser},
        {"the copy's user unknown, own session",
         {1, u"", true, 1, kUser, false, u"", false, false}, true, StartWay::NotStarted, NotStartedWhy::UserUnknown},
        {"the copy's user unknown, another session",
         {2, u"", true, 0, kSystem, true, kUser, false, false}, true, StartWay::NotStarted, NotStartedWhy::UserUnknown},
        {"own session unknown: the session's user decides",
         {1, kUser, false, 0, kUser, true, kUser, false, false}, true, StartWay::AsSessionUser, NotStartedWhy::None},
        // An elevated copy comes back only with its user's full token, never the limited one.
        {"elevated, from LocalSystem's session 0",
         {1, kUser, true, 0, kSystem, true, kUser, true, true}, true, StartWay::AsSessionUser, NotStartedWhy::None},
        {"elevated, the full token not had",
         {1, kUser, true, 0, kSystem, true, kUser, true, false},
         true, StartWay::NotStarted, NotStartedWhy::NoElevatedToken},
        {"elevated, its session another user's now",
         {1, kUser, true, 0, kSystem, true, kOtherUser, true, false},
         true, StartWay::NotStarted, NotStartedWhy::SessionOfOtherUser},
        {"elevated, in the installer's own session as its user",
         {1, kUser, true, 1, kUser, false, u"", true, false}, false, StartWay::AsThisProcess, NotStartedWhy::None},
        {"own session unknown, no session user",
         {1, kUser, false, 1, kUser, false, u"", false, false},
         true, StartWay::NotStarted, NotStartedWhy::NoSessionUser},
    };
    // An unknown own session is treated as another session, even where the numbers agree. The last
    // row has 1 and 1 and the same user, yet it is not started as this process, because the flag
    // says the second 1 means nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(AsksSessionUser(c.facts), c.asksSessionUser) << c.what;
        const StartChoice choice = ChooseStart(c.facts);
        EXPECT_EQ(choice.way, c.way) << c.what;
        EXPECT_EQ(choice.why, c.why) << c.what;
    }
}

// The full token is asked for only where the copy was elevated and is to be
// started as its session's user.
TEST(InstallerCopies, AsksElevatedToken) {
    const struct {
        const char* what;
        // The last fact, whether the token was had, is false in each row, since this question is
        // put before the token is fetched. In the final row both the copy's user and the session's
        // user are unknown; two empty SIDs must not count as a match, or a token would be asked
        // for on behalf of nobody.
        StartFacts facts;
        bool expected;
    } cases[] = {
        {"elevated, its session's user", {1, kUser, true, 0, kSystem, true, kUser, true, false}, true},
        {"not elevated", {1, kUser, true, 0, kSystem, true, kUser, false, false}, false},
        {"no session user", {1, kUser, true, 0, kSystem, false, u"", true, false}, false},
        {"the session another user's", {1, kUser, true, 0, kSystem, true, kOtherUser, true, false}, false},
        {"started as this process", {1, kUser, true, 1, kUser, false, u"", true, false}, false},
        {"the copy's user unknown", {1, u"", true, 0, kSystem, true, u"", true, false}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(AsksElevatedToken(c.facts), c.expected) << c.what;
}

TEST(InstallerCopies, ProgramFileState) {
    // The error counts only when the file could not be opened. The two "not found" codes mean
    // there is no file that anyone could be holding; the sharing, access and lock errors all mean
    // that it is there but cannot be replaced yet.
    const struct {
        bool opened;
        uint32_t error;
        ProgramFileState expected;
    } cases[] = {
        {true, 0, ProgramFileState::Free},
        {false, 2, ProgramFileState::Missing},    // ERROR_FILE_NOT_FOUND
        {false, 3, ProgramFileState::Missing},    // ERROR_PATH_NOT_FOUND
        {false, 32, ProgramFileState::Held},      // ERROR_SHARING_VIOLATION
        {false, 5, ProgramFileState::Held},       // ERROR_ACCESS_DENIED
        {false, 33, ProgramFileState::Held},      // ERROR_LOCK_VIOLATION
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramFileStateOf(c.opened, c.error), c.expected) << c.opened << " " << c.error;
}

// Only a full path from a drive letter names the server's folder.
TEST(InstallerCopies, ServerDirShape) {
    // The order of the checks shows in the rows. "\\?\C:\Velmora" begins with two separators like
    // a share and holds a question mark, yet it must come out as Device, so that prefix is
    // recognised before Network and BadCharacter. A colon is accepted only straight after the
    // drive letter, and the letter must be a plain A to Z: "1:" and a letter with an umlaut are
    // Relative.
    const struct {
        WideText folder;
        ServerDirShape expected;
    } cases[] = {
        {u"C:\\Velmora", ServerDirShape::DriveLetter},
        {u"C:\\Velmora\\", ServerDirShape::DriveLetter},
        {u"c:/Velmora/", ServerDirShape::DriveLetter},
        {u"Z:\\tmp\\B\u00fcro Fax\\", ServerDirShape::DriveLetter},
        {u"C:\\", ServerDirShape::DriveLetter},
        {u"", ServerDirShape::Empty},
        {u"\\\\fax\\share\\Velmora", ServerDirShape::Network},
        {u"//fax/share/Velmora", ServerDirShape::Network},
        {u"\\/fax\\share", ServerDirShape::Network},
        {u"\\\\?\\C:\\Velmora", ServerDirShape::Device},
        {u"\\\\?\\UNC\\fax\\share", ServerDirShape::Device},
        {u"\\\\.\\C:\\Velmora", ServerDirShape::Device},
        {u"\\??\\C:\\Velmora", ServerDirShape::Device},
        {u"Velmora", ServerDirShape::Relative},
        {u"C:Velmora", ServerDirShape::Relative},            // the drive's current folder
        {u"C:", ServerDirShape::Relative},
        {u"\\Velmora", ServerDirShape::Relative},             // the current drive's root
        {u"1:\\Velmora", ServerDirShape::Relative},
        {u"\u00c4:\\Velmora", ServerDirShape::Relative},
        {u" C:\\Velmora", ServerDirShape::Relative},
        {u"C:\\Velmora:data", ServerDirShape::BadCharacter},  // a stream
        {u"C:\\Vel*", ServerDirShape::BadCharacter},
        {u"C:\\Velmora\"", ServerDirShape::BadCharacter},     // a quote left by the command line
        {u"C:\\Vel|mora", ServerDirShape::BadCharacter},
        {u"C:\\Vel\tmora", ServerDirShape::BadCharacter},
    };
    for (const auto& c : cases) EXPECT_EQ(ShapeOfServerDir(c.folder), c.expected) << Shown(c.folder);
    // The root ends in a backslash even where the folder was written with forward slashes, and the
    // letter keeps its case: "d:/Fax/" gives "d:\".
    EXPECT_EQ(DriveRootOf(u"C:\\Velmora"), u"C:\\");
    EXPECT_EQ(DriveRootOf(u"d:/Fax/"), u"d:\\");
}

// The installer's log tells what each copy was and what became of it, in
// lines the release check can find by their start.
TEST(InstallerCopies, LogLines) {
    const Copy watch = {1, RunMode::PermanentMonitor, kUser, u"C:\\Velmora\\autostartup.exe", u"", false};
    const Copy monitor = {2, RunMode::BackupMonitor, kUser, u"C:\\Velmora\\autostartup.exe", u"", false};
    // Differs from monitor only in the folder it ran in, so that a line can show that folder where
    // it is known. The line for watch, which has none, names the program's folder instead.
    const Copy elsewhere = {2, RunMode::BackupMonitor, kUser, u"C:\\Velmora\\autostartup.exe", u"D:\\Fax2\\", false};
    // No path could be read for this one, so there is nothing to start, and its line must say so
    // when the copy ends.
    const Copy unknown = {1, RunMode::AutoServerStart, kUser, u"", u"", false};
    const Copy notProgram = {1, RunMode::AutoServerStart, kUser, u"C:\\Windows\\System32\\cmd.exe", u"", false};
    // Without the Startup shortcut no log-on starts it.
    const WideText comesBack = u"the crash watch comes back at the next log-on where it is started then.";
    const struct {
        WideText line;
        // Fragments the line must hold, each looked for on its own and in no order, so the words
        // between them may change. Lines about a copy that was not started must also hold
        // comesBack, which tells the reader what happens to it next. Counts are checked for one
        // and for several, as "1 running copy of" and "3 running copies".
        std::vector<WideText> parts;
    } cases[] = {
        {EndedCopyLine({1234, watch, true}, 3),
         {u"ended process 1234", u"the crash watch (/P)", u"session 1", u"C:\\Velmora\\autostartup.exe."}},
        {EndedCopyLine({1240, monitor, false}, 60),
         {u"process 1240", u"the backup monitor (/B)", u"session 2", u"did not end within 60 s"}},
        {EndedCopyLine({77, unknown, true}, 1), {u"ended process 77", u"the auto start", u"not started again"}},
        {ProgramFileLine(u"C:\\Velmora\\autostartup.exe", ProgramFileState::Free, 2), {u"is free"}},
        {ProgramFileLine(u"C:\\Velmora\\autostartup.exe", ProgramFileState::Held, 60), {u"still in use after 60 s"}},
        {StartedLine(watch, 4321),
         {u"started the crash watch (/P)", u"session 1", u"process 4321", u"in its program's folder"}},
        {StartedLine(elsewhere, 4322), {u"started the backup monitor (/B)", u"in the folder it ran in, D:\\Fax2\\."}},
        {NotProgramLine(notProgram), {u"did not start", u"cmd.exe", u"not autostartup.exe"}},
        {NotStartedLine(elsewhere, NotStartedWhy::NoElevatedToken, 1312), {u"ran elevated", u"error 1312", comesBack}},
        {NotStartedLine(monitor, NotStartedWhy::NoSessionUser, 1008),
         {u"did not start the backup monitor (/B)", u"session 2", u"error 1008", comesBack}},
        {NotStartedLine(monitor, NotStartedWhy::SessionOfOtherUser, 0), {u"another user", comesBack}},
        {NotStartedLine(monitor, NotStartedWhy::OtherUserHere, 0), {u"another user", comesBack}},
        {NotStartedLine(monitor, NotStartedWhy::UserUnknown, 0), {u"user is not known", comesBack}},
        {StartFailedLine(watch, 2), {u"could not start the crash watch (/P)", u"error 2", comesBack}},
        {UnreadLinesLine(2), {u"2 lines", comesBack}},
        {HandedOnLine(1, 2), {u"1 of 2 ended copies"}},
        {AskingLine(1, 0), {u"1 running copy of"}},
        {AskingLine(3, 1), {u"3 running copies", u"1 of them could not be opened"}},
        {UnopenedCopyLine(880, 5), {u"process 880", u"error 5", u"asked to close"}},
        {NotAdministratorLine(), {u"only this user's copies", u"elevated"}},
        {EventOwnerRetryLine(1307), {u"error 1307", u"Administrators"}},
        {ForeignEventOwnerLine(kOtherUser), {kOtherUser, u"other users' copies will not close"}},
        {ForeignEventOwnerLine(u""), {u"cannot be read", u"other users' copies will not close"}},
        {ServerDirRefusedLine(u"\\\\fax\\share", ServerDirShape::Network), {u"\\\\fax\\share", u"network"}},
        {ServerDirDriveLine(u"R:\\Fax", 4), {u"R:\\Fax", u"drive type 4"}},
        {ServerDirNoServerLine(u"C:\\Velmroa", false, 2), {u"C:\\Velmroa", u"no FAXSERVER.EXE", u"error 2"}},
        {ServerDirTakenLine(u"C:\\Velmora"), {u"C:\\Velmora"}},
    };
    for (const auto& c : cases) {
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a test for the prefix. The release check finds the lines by it, so a new kind of line
        // needs it as well.
        EXPECT_EQ(c.line.rfind(u"autostartup-setup: ", 0), 0u) << Shown(c.line);
        for (const WideText& part : c.parts)
            EXPECT_TRUE(Contains(c.line, part)) << Shown(c.line) << " lacks " << Shown(part);
    }
}
