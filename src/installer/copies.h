// The installer's custom action, its decisions: which running copies of the
// program it ends before the program is replaced, how it hands them on to the
// action that starts them again afterwards, how each is started, and whether
// the server's folder is one to install into. No Win32 here: the calls are in
// custom_action_win.cpp, which asks the system and does what these say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "supervision/run_mode.h"

// Text as Windows Installer and the wide Win32 calls take it: UTF-16 units.
typedef std::u16string WideText;

// A copy of the program as the installer found it running.
struct Copy {
    uint32_t session;
    RunMode mode;
    WideText userSid;    // its user's SID as text; empty when its token could not be read
    WideText imagePath;  // its program's full path; empty when it could not be read
    // The folder it ran in, where it found its data file and restart log; empty
    // when it could not be read (it is then started in its program's folder).
    WideText currentDir;
    // Whether it ran elevated, an administrator's full token: started again
    // with the user's limited one it could not do what it did.
    bool elevated;
};

// Whether a process's image name (a bare file name, or one with a path) is
// the program's, autostartup.exe in any ASCII case.
bool IsProgramImage(const WideText& imageName);

// Whether the installer is removing the product: REMOVE is "ALL", in any case.
// A removal starts no copy again.
bool IsRemoval(const WideText& removeProperty);

// The run mode a copy was started in, read from its whole command line as the
// program itself reads it (in the ANSI code page, the program's name skipped).
// A command line that could not be read (nullptr) counts as the crash watch's:
// it resumes an owed restart by itself, and starts no server beside one.
RunMode ModeOfCommandLine(const char* commandLine);

// The argument a copy of that mode is started with: "/P", "/B", or none.
const char16_t* ArgumentOfMode(RunMode mode);
// What the log calls a copy of that mode.
const char* NameOfMode(RunMode mode);

// The command line that starts the copy again: its quoted path, and its
// argument when it has one.
WideText CommandLineOf(const Copy& copy);
// The folder a path's file is in: "C:\Velmora"
// of "C:\Velmora\autostartup.exe", "C:\" of "C:\autostartup.exe". Empty when
// the path names no folder.
WideText FolderOf(const WideText& path);
// The folder a copy is started again in: the one it ran in, where known, else
// its program's.
WideText StartFolderOf(const Copy& copy);
// The file `name` in `folder`, which may or may not end in a backslash.
WideText FileInFolder(const WideText& folder, const char* name);

// SIDs as text, compared in any ASCII case; an empty one matches nothing.
bool SameSid(const WideText& a, const WideText& b);

// Whether an update event owned by ownerSid may close every user's copies:
// LocalSystem's or the Administrators'. A copy trusts one its own user made
// too, but another user's copies do not.
bool IsEveryonesEventOwner(const WideText& ownerSid);

// The list of ended copies, handed from the action that ends them to the one
// that starts them again through a property: one line per copy, its session
// in decimal, its mode's letter (P, B, or A for the auto start), its user's
// SID, its path, the folder it ran in (empty when unknown) and "E" when it
// ran elevated (else empty), separated by tabs, each line ending in a newline. Neither a tab nor a newline occurs in
// a Windows path or a SID.
//
// Whether a copy can be listed: its path and SID known and free of tabs and
// line breaks. One that cannot is not started again. A folder it ran in that
// would split the line is listed as unknown.
bool CanListCopy(const Copy& copy);
// The list's text of the copies that can be listed; the others are left out.
WideText CopyListText(const std::vector<Copy>& copies);

struct CopyList {
    std::vector<Copy> copies;
    // Lines that do not read as a copy, left out; blank lines do not count.
    size_t unreadLines;
};
CopyList ParseCopyList(const WideText& text);

// The copies in the order they are started again: those of the server-start
// role (a backup monitor, an auto start) before the crash watches, each group
// in its listed order. A crash watch that came first would find an owed
// restart with no backup monitor running and start one of its own, and the
// copy started after it would then close as a second of its role.
std::vector<Copy> InStartOrder(std::vector<Copy> copies);

// How a listed copy is started again: as this action's own process starts a
// program (the copy ran in this action's session as this action's user), as
// the user of the copy's session (whose user is the copy's: another session,
// or this one under another user, as Windows XP's console user shares
// session 0 with the services), or not at all.
enum class StartWay { AsThisProcess, AsSessionUser, NotStarted };
enum class NotStartedWhy { None, UserUnknown, OtherUserHere, NoSessionUser, SessionOfOtherUser, NoElevatedToken };

struct StartFacts {
    uint32_t copySession;
    WideText copySid;
    bool ownSessionKnown;
    uint32_t ownSession;
    WideText ownSid;  // this action's user; empty when it could not be read
    // Asked only where AsksSessionUser says: whether the copy's session's
    // user's token was had, and that user's SID.
    bool sessionUserHad;
    WideText sessionUserSid;
    // Asked only where AsksElevatedToken says: whether the session's user's
    // full token, linked to the limited one, was had.
    bool copyElevated;
    bool elevatedTokenHad;
};

// Whether the user of the copy's session must be asked for: the copy ran in
// another session than this action's, or as another user than this action's,
// or this action's session is not known (the copy is then started only as the
// user the system says its session is of). In this action's own session the
// answer is had only where that session has a user: on Windows Vista and
// later, Windows session 0 has no user, and another user's copy there is not started.
bool AsksSessionUser(const StartFacts& facts);

// Whether the session user's full token must be asked for: the copy ran
// elevated and is started as its session's user, whose token from the
// session is the limited one.
bool AsksElevatedToken(const StartFacts& facts);

struct StartChoice {
    StartWay way;
    NotStartedWhy why;
};
StartChoice ChooseStart(const StartFacts& facts);

// The program file once the copies are gone: free to be replaced (opened for
// writing with no sharing), not there at all (nothing to wait for), or still
// held. From whether it opened and the system's error code when it did not.
enum class ProgramFileState { Free, Missing, Held };
ProgramFileState ProgramFileStateOf(bool opened, uint32_t error);

// The shape of the folder named for the server's: a full path from a drive
// letter is the only one taken. A network path (\\server\share) is not what a
// service account sees at boot, a device path (\\?\, \\.\) is not for people
// to type, and a relative one depends on where the installer happens to run.
enum class ServerDirShape { DriveLetter, Empty, Relative, Network, Device, BadCharacter };
ServerDirShape ShapeOfServerDir(const WideText& folder);
// The root of a drive-letter path, "C:\" of "C:\Velmora", for the drive's type.
WideText DriveRootOf(const WideText& folder);

// The installer's log lines, each beginning "autostartup-setup: ".
struct EndedCopy {
    uint32_t processId;
    Copy copy;
    bool ended;
};
WideText NoCopyLine();
// `copies` found by name, `unopened` of them not opened (asked all the same).
WideText AskingLine(size_t copies, size_t unopened);
WideText NotAdministratorLine();
WideText NoUpdateEventLine(uint32_t error);
WideText EventOwnerRetryLine(uint32_t error);
WideText ForeignEventOwnerLine(const WideText& ownerSid);
WideText UnopenedCopyLine(uint32_t processId, uint32_t error);
WideText EndedCopyLine(const EndedCopy& copy, uint32_t waitedSeconds);
WideText ProgramFileLine(const WideText& path, ProgramFileState state, uint32_t waitedSeconds);
WideText NoServerDirLine();
WideText HandedOnLine(size_t listed, size_t ended);
WideText StartedLine(const Copy& copy, uint32_t processId);
WideText NotProgramLine(const Copy& copy);
WideText NotStartedLine(const Copy& copy, NotStartedWhy why, uint32_t error);
WideText StartFailedLine(const Copy& copy, uint32_t error);
WideText UnreadLinesLine(size_t lines);
WideText NothingToStartLine();
WideText ServerDirRefusedLine(const WideText& folder, ServerDirShape shape);
WideText ServerDirDriveLine(const WideText& folder, uint32_t driveType);
WideText ServerDirNoServerLine(const WideText& folder, bool isFolder, uint32_t error);
WideText ServerDirTakenLine(const WideText& folder);
