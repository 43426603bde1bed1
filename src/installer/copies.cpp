// The custom action's decisions, portable.
#include "installer/copies.h"

#include <algorithm>

#include "app/command_line.h"
#include "supervision/update_signal.h"

namespace {

struct ModeNames {
    RunMode mode;
    char16_t letter;
    const char16_t* argument;
    const char* name;
};

const ModeNames kModeNames[] = {
    {RunMode::PermanentMonitor, u'P', u"/P", "the crash watch (/P)"},
    {RunMode::BackupMonitor, u'B', u"/B", "the backup monitor (/B)"},
    {RunMode::AutoServerStart, u'A', u"", "the auto start"},
};

const ModeNames& NamesOf(RunMode mode) {
    for (const ModeNames& names : kModeNames)
        if (names.mode == mode) return names;
    return kModeNames[2];
}

const char16_t kTab = u'\t';
const char16_t kNewline = u'\n';
const char16_t kBackslash = u'\\';
const char16_t kSlash = u'/';

bool IsSeparator(char16_t c) { return c == kBackslash || c == kSlash; }

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

char16_t UpperAscii16(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameAscii(const WideText& text, const char* ascii) {
    size_t i = 0;
    for (; i < text.size() && ascii[i] != '\0'; ++i)
        if (UpperAscii16(text[i]) != UpperAscii16(static_cast<unsigned char>(ascii[i]))) return false;
    return i == text.size() && ascii[i] == '\0';
}

// A tab or a line break would split the list's line.
bool FitsInField(const WideText& text) {
    for (char16_t c : text)
        if (c == kTab || c == kNewline || c == u'\r') return false;
    return true;
}

void Append(WideText& out, const char* ascii) {
    for (; *ascii != '\0'; ++ascii) out.push_back(static_cast<unsigned char>(*ascii));
}

void AppendNumber(WideText& out, uint64_t value) {
    char16_t digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) out.push_back(digits[--count]);
}

// A session number: decimal digits only, within 32 bits.
bool ParseSession(const WideText& field, uint32_t* session) {
    if (field.empty() || field.size() > 10) return false;
    uint64_t value = 0;
    for (char16_t c : field) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + static_cast<uint64_t>(c - u'0');
    }
    if (value > UINT32_MAX) return false;
    *session = static_cast<uint32_t>(value);
    return true;
}

bool ParseMode(const WideText& field, RunMode* mode) {
    if (field.size() != 1) return false;
    for (const ModeNames& names : kModeNames)
        if (names.letter == field[0]) {
            *mode = names.mode;
            return true;
        }
    return false;
}

// A listed SID: the text "S-" and what follows, as ConvertSidToStringSid writes it.
bool LooksLikeSid(const WideText& field) {
    if (field.size() < 3 || UpperAscii16(field[0]) != u'S' || field[1] != u'-') return false;
    for (char16_t c : field)
        if (!(c == u'-' || (c >= u'0' && c <= u'9') || IsAsciiLetter(c))) return false;
    return true;
}

// One line of the list, without its newline; false when it is not a copy.
bool ParseCopyLine(const WideText& line, Copy* copy) {
    const size_t kFields = 6;
    WideText fields[kFields];
    size_t count = 0;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find(kTab, start);
        if (count == kFields) return false;  // more fields than a copy has
        fields[count++] = line.substr(start, tab == WideText::npos ? WideText::npos : tab - start);
        if (tab == WideText::npos) break;
        start = tab + 1;
    }
    if (count != kFields) return false;
    Copy read;
    if (!ParseSession(fields[0], &read.session) || !ParseMode(fields[1], &read.mode)) return false;
    if (!LooksLikeSid(fields[2]) || fields[3].empty() || !FitsInField(fields[3]) || !FitsInField(fields[4]))
        return false;
    read.userSid = fields[2];
    read.imagePath = fields[3];
    read.currentDir = fields[4];
    if (fields[5] != u"E" && !fields[5].empty()) return false;
    read.elevated = !fields[5].empty();
    *copy = read;
    return true;
}

WideText LineStart() {
    WideText line;
    Append(line, "autostartup-setup: ");
    return line;
}

// "the crash watch (/P) of session 1, C:\Velmora\autostartup.exe"
void AppendCopy(WideText& line, const Copy& copy) {
    Append(line, NameOfMode(copy.mode));
    Append(line, " of session ");
    AppendNumber(line, copy.session);
    Append(line, ", ");
    if (copy.imagePath.empty())
        Append(line, "its path unknown");
    else
        line += copy.imagePath;
    if (copy.elevated) Append(line, " (elevated)");
}

const char* const kCrashWatchComesBack =
    "; the crash watch comes back at the next log-on where it is started then.";

WideText WideOf(const char* ascii) {
    WideText text;
    Append(text, ascii);
    return text;
}

}  // namespace

bool IsProgramImage(const WideText& imageName) {
    const size_t last = imageName.find_last_of(u"\\/");
    const WideText name = last == WideText::npos ? imageName : imageName.substr(last + 1);
    return SameAscii(name, "autostartup.exe");
}

bool IsRemoval(const WideText& removeProperty) { return SameAscii(removeProperty, "ALL"); }

RunMode ModeOfCommandLine(const char* commandLine) {
    if (commandLine == nullptr) return RunMode::PermanentMonitor;
    return SelectRunMode(ArgumentTextOf(commandLine));
}

const char16_t* ArgumentOfMode(RunMode mode) { return NamesOf(mode).argument; }
const char* NameOfMode(RunMode mode) { return NamesOf(mode).name; }

WideText CommandLineOf(const Copy& copy) {
    WideText line;
    line.push_back(u'"');
    line += copy.imagePath;
    line.push_back(u'"');
    const char16_t* argument = ArgumentOfMode(copy.mode);
    if (*argument != u'\0') {
        line.push_back(u' ');
        line += argument;
    }
    return line;
}

WideText FolderOf(const WideText& path) {
    const size_t last = path.find_last_of(u"\\/");
    if (last == WideText::npos) return WideText();
    // A file in a drive's root keeps the root's backslash: "C:" alone is the
    // drive's current folder, not its root.
    if (last == 2 && path[1] == u':') return path.substr(0, 3);
    return path.substr(0, last);
}

WideText StartFolderOf(const Copy& copy) {
    return copy.currentDir.empty() ? FolderOf(copy.imagePath) : copy.currentDir;
}

WideText FileInFolder(const WideText& folder, const char* name) {
    WideText path = folder;
    if (!path.empty() && !IsSeparator(path.back())) path.push_back(kBackslash);
    Append(path, name);
    return path;
}

bool SameSid(const WideText& a, const WideText& b) {
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii16(a[i]) != UpperAscii16(b[i])) return false;
    return true;
}

bool IsEveryonesEventOwner(const WideText& ownerSid) {
    return SameSid(ownerSid, WideOf(kLocalSystemSid)) || SameSid(ownerSid, WideOf(kAdministratorsSid));
}

bool CanListCopy(const Copy& copy) {
    return !copy.imagePath.empty() && LooksLikeSid(copy.userSid) && FitsInField(copy.imagePath);
}

WideText CopyListText(const std::vector<Copy>& copies) {
    WideText text;
    for (const Copy& copy : copies) {
        if (!CanListCopy(copy)) continue;
        AppendNumber(text, copy.session);
        text.push_back(kTab);
        text.push_back(NamesOf(copy.mode).letter);
        text.push_back(kTab);
        text += copy.userSid;
        text.push_back(kTab);
        text += copy.imagePath;
        text.push_back(kTab);
        if (FitsInField(copy.currentDir)) text += copy.currentDir;
        text.push_back(kTab);
        if (copy.elevated) text.push_back(u'E');
        text.push_back(kNewline);
    }
    return text;
}

CopyList ParseCopyList(const WideText& text) {
    CopyList list = {{}, 0};
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(kNewline, start);
        if (end == WideText::npos) end = text.size();
        WideText line = text.substr(start, end - start);
        // Windows Installer may hand a property's line breaks on as CR LF.
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        start = end + 1;
        if (line.empty()) continue;
        Copy copy;
        if (ParseCopyLine(line, &copy))
            list.copies.push_back(copy);
        else
            ++list.unreadLines;
    }
    return list;
}

bool AsksSessionUser(const StartFacts& facts) {
    return !facts.ownSessionKnown || facts.copySession != facts.ownSession || !SameSid(facts.copySid, facts.ownSid);
}

bool AsksElevatedToken(const StartFacts& facts) {
    return facts.copyElevated && !facts.copySid.empty() && AsksSessionUser(facts) && facts.sessionUserHad &&
           SameSid(facts.copySid, facts.sessionUserSid);
}

StartChoice ChooseStart(const StartFacts& facts) {
    // Started as anyone else, a copy would start the server as that user, with
    // another user's files and rights: only its own user will do.
    if (facts.copySid.empty()) return {StartWay::NotStarted, NotStartedWhy::UserUnknown};
    if (!AsksSessionUser(facts)) return {StartWay::AsThisProcess, NotStartedWhy::None};
    if (facts.sessionUserHad && SameSid(facts.copySid, facts.sessionUserSid)) {
        if (facts.copyElevated && !facts.elevatedTokenHad)
            return {StartWay::NotStarted, NotStartedWhy::NoElevatedToken};
        return {StartWay::AsSessionUser, NotStartedWhy::None};
    }
    // In this action's own session the copy's user is simply not this one's.
    const bool ownSession = facts.ownSessionKnown && facts.copySession == facts.ownSession;
    if (ownSession) return {StartWay::NotStarted, NotStartedWhy::OtherUserHere};
    if (!facts.sessionUserHad) return {StartWay::NotStarted, NotStartedWhy::NoSessionUser};
    return {StartWay::NotStarted, NotStartedWhy::SessionOfOtherUser};
}

ProgramFileState ProgramFileStateOf(bool opened, uint32_t error) {
    const uint32_t kFileNotFound = 2;
    const uint32_t kPathNotFound = 3;
    if (opened) return ProgramFileState::Free;
    if (error == kFileNotFound || error == kPathNotFound) return ProgramFileState::Missing;
    return ProgramFileState::Held;
}

ServerDirShape ShapeOfServerDir(const WideText& folder) {
    if (folder.empty()) return ServerDirShape::Empty;
    if (folder.size() >= 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) {
        // \\?\C:\..., \\.\PIPE\..., \??\...: the system's own names.
        if (folder.size() >= 3 && (folder[2] == u'?' || folder[2] == u'.')) return ServerDirShape::Device;
        return ServerDirShape::Network;
    }
    if (folder.size() >= 4 && folder[0] == kBackslash && folder[1] == u'?' && folder[2] == u'?' &&
        folder[3] == kBackslash)
        return ServerDirShape::Device;
    if (folder.size() < 3 || !IsAsciiLetter(folder[0]) || folder[1] != u':' || !IsSeparator(folder[2]))
        return ServerDirShape::Relative;
    // What no folder's name holds: a second colon would name a file's stream.
    for (size_t i = 2; i < folder.size(); ++i) {
        const char16_t c = folder[i];
        if (c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|')
            return ServerDirShape::BadCharacter;
    }
    return ServerDirShape::DriveLetter;
}

WideText DriveRootOf(const WideText& folder) {
    WideText root = folder.substr(0, 2);
    root.push_back(kBackslash);
    return root;
}

WideText NoCopyLine() {
    WideText line = LineStart();
    Append(line, "no copy of autostartup.exe is running.");
    return line;
}

WideText AskingLine(size_t copies, size_t unopened) {
    WideText line = LineStart();
    Append(line, "asking ");
    AppendNumber(line, copies);
    Append(line, copies == 1 ? " running copy" : " running copies");
    Append(line, " of autostartup.exe to close for the update");
    if (unopened != 0) {
        Append(line, " (");
        AppendNumber(line, unopened);
        Append(line, " of them could not be opened: not waited for, not started again)");
    }
    Append(line, ".");
    return line;
}

WideText NotAdministratorLine() {
    WideText line = LineStart();
    Append(line, "not run as an administrator or the system: only this user's copies are asked to close; "
                 "install from an elevated command prompt or a management tool.");
    return line;
}

WideText EventOwnerRetryLine(uint32_t error) {
    WideText line = LineStart();
    Append(line, "cannot make the update event owned by the Administrators (error ");
    AppendNumber(line, error);
    Append(line, "): made with this installer's own owner.");
    return line;
}

WideText ForeignEventOwnerLine(const WideText& ownerSid) {
    WideText line = LineStart();
    Append(line, "the update event was already made, by ");
    if (ownerSid.empty())
        Append(line, "an owner that cannot be read");
    else
        line += ownerSid;
    Append(line, ": other users' copies will not close for it.");
    return line;
}

WideText NoUpdateEventLine(uint32_t error) {
    WideText line = LineStart();
    Append(line, "cannot set the update event (error ");
    AppendNumber(line, error);
    Append(line, "): the running copies are not asked to close.");
    return line;
}

WideText UnopenedCopyLine(uint32_t processId, uint32_t error) {
    WideText line = LineStart();
    Append(line, "cannot open process ");
    AppendNumber(line, processId);
    Append(line, " of autostartup.exe (error ");
    AppendNumber(line, error);
    Append(line, "): it is asked to close, but neither waited for nor started again.");
    return line;
}

WideText EndedCopyLine(const EndedCopy& ended, uint32_t waitedSeconds) {
    WideText line = LineStart();
    Append(line, ended.ended ? "ended process " : "process ");
    AppendNumber(line, ended.processId);
    Append(line, ", ");
    AppendCopy(line, ended.copy);
    if (!ended.ended) {
        Append(line, ", did not end within ");
        AppendNumber(line, waitedSeconds);
        Append(line, " s.");
    } else if (!CanListCopy(ended.copy)) {
        Append(line, ": not started again, its path or user unknown.");
    } else {
        Append(line, ".");
    }
    return line;
}

WideText ProgramFileLine(const WideText& path, ProgramFileState state, uint32_t waitedSeconds) {
    WideText line = LineStart();
    Append(line, "the program file ");
    line += path;
    if (state == ProgramFileState::Free) {
        Append(line, " is free to be replaced.");
    } else if (state == ProgramFileState::Missing) {
        Append(line, " is not there.");
    } else {
        Append(line, " is still in use after ");
        AppendNumber(line, waitedSeconds);
        Append(line, " s.");
    }
    return line;
}

WideText NoServerDirLine() {
    WideText line = LineStart();
    Append(line, "SERVERDIR is not set: the program file is not waited for.");
    return line;
}

WideText HandedOnLine(size_t listed, size_t ended) {
    WideText line = LineStart();
    AppendNumber(line, listed);
    Append(line, " of ");
    AppendNumber(line, ended);
    Append(line, ended == 1 ? " ended copy" : " ended copies");
    Append(line, " to start again after the update.");
    return line;
}

WideText StartedLine(const Copy& copy, uint32_t processId) {
    WideText line = LineStart();
    Append(line, "started ");
    AppendCopy(line, copy);
    Append(line, ", again as process ");
    AppendNumber(line, processId);
    Append(line, copy.currentDir.empty() ? ", in its program's folder (the one it ran in unknown)."
                                         : ", in the folder it ran in, ");
    if (!copy.currentDir.empty()) {
        line += copy.currentDir;
        Append(line, ".");
    }
    return line;
}

WideText NotProgramLine(const Copy& copy) {
    WideText line = LineStart();
    Append(line, "did not start ");
    AppendCopy(line, copy);
    Append(line, ", again: its file is not autostartup.exe.");
    return line;
}

WideText NotStartedLine(const Copy& copy, NotStartedWhy why, uint32_t error) {
    WideText line = LineStart();
    Append(line, "did not start ");
    AppendCopy(line, copy);
    Append(line, ", again: ");
    switch (why) {
    case NotStartedWhy::UserUnknown:
        Append(line, "its user is not known");
        break;
    case NotStartedWhy::OtherUserHere:
        Append(line, "it ran as another user than this installer's");
        break;
    case NotStartedWhy::NoSessionUser:
        Append(line, "no user's token for its session (error ");
        AppendNumber(line, error);
        Append(line, ")");
        break;
    case NotStartedWhy::SessionOfOtherUser:
        Append(line, "its session now belongs to another user");
        break;
    case NotStartedWhy::NoElevatedToken:
        Append(line, "it ran elevated, and its user's full token cannot be had (error ");
        AppendNumber(line, error);
        Append(line, ")");
        break;
    case NotStartedWhy::None:
        Append(line, "no reason");
        break;
    }
    Append(line, kCrashWatchComesBack);
    return line;
}

WideText StartFailedLine(const Copy& copy, uint32_t error) {
    WideText line = LineStart();
    Append(line, "could not start ");
    AppendCopy(line, copy);
    Append(line, ", again (error ");
    AppendNumber(line, error);
    Append(line, ")");
    Append(line, kCrashWatchComesBack);
    return line;
}

WideText UnreadLinesLine(size_t lines) {
    WideText line = LineStart();
    AppendNumber(line, lines);
    Append(line, lines == 1 ? " line" : " lines");
    Append(line, " of the list of copies to start again could not be read: those copies are not started");
    Append(line, kCrashWatchComesBack);
    return line;
}

WideText NothingToStartLine() {
    WideText line = LineStart();
    Append(line, "no copy to start again.");
    return line;
}

WideText ServerDirRefusedLine(const WideText& folder, ServerDirShape shape) {
    WideText line = LineStart();
    Append(line, "SERVERDIR ");
    switch (shape) {
    case ServerDirShape::Empty:
        Append(line, "is not set.");
        return line;
    case ServerDirShape::Relative:
        line += folder;
        Append(line, " is not a full path from a drive letter, such as C:\\Velmora.");
        return line;
    case ServerDirShape::Network:
        line += folder;
        Append(line, " is a network folder: name the folder on the server's own drive.");
        return line;
    case ServerDirShape::Device:
        line += folder;
        Append(line, " is a device path: name the folder as C:\\Velmora.");
        return line;
    case ServerDirShape::BadCharacter:
        line += folder;
        Append(line, " holds a character no folder's name has.");
        return line;
    case ServerDirShape::DriveLetter:
        break;
    }
    return ServerDirTakenLine(folder);
}

WideText ServerDirDriveLine(const WideText& folder, uint32_t driveType) {
    WideText line = LineStart();
    Append(line, "SERVERDIR ");
    line += folder;
    Append(line, " is not on a local fixed drive (drive type ");
    AppendNumber(line, driveType);
    Append(line, ").");
    return line;
}

WideText ServerDirNoServerLine(const WideText& folder, bool isFolder, uint32_t error) {
    WideText line = LineStart();
    Append(line, "SERVERDIR ");
    line += folder;
    if (isFolder) {
        Append(line, " holds a folder FAXSERVER.EXE, not the fax server's program.");
    } else {
        Append(line, " holds no FAXSERVER.EXE (error ");
        AppendNumber(line, error);
        Append(line, "): is it the fax server's folder?");
    }
    return line;
}

WideText ServerDirTakenLine(const WideText& folder) {
    WideText line = LineStart();
    Append(line, "SERVERDIR ");
    line += folder;
    Append(line, " holds the fax server's program.");
    return line;
}

std::vector<Copy> InStartOrder(std::vector<Copy> copies) {
    std::stable_partition(copies.begin(), copies.end(),
                          [](const Copy& copy) { return RoleOf(copy.mode) == Role::ServerStart; });
    return copies;
}
