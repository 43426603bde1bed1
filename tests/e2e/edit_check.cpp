// Writes every case of data_edit_cases.h into every fixture data file (those
// of data_file_cases.h and data_edit_cases.h) twice: with the program's editor
// (EditDataText) on the fixture's bytes, and with WritePrivateProfileStringA,
// one edit at a time, on a copy of the fixture. Then compares the two files,
// each read afresh from a file of a new name (no cached copy answers): every
// key of every section as the profile functions read it, and their lines less
// what Wine's writer rewrites (see Normalised; Windows' keeps each line as it
// stands, as ours does). A key that no edit names and that ours reads as the
// fixture did is kept, whatever the platform's rewrite made of it: said, not
// counted. Ours must also change no line but those of the keys written, and
// end its new lines in CR LF. Prints every difference; exit code 1 on any.
// Usage: edit_check <work folder> [text in the names of the fixtures to run]
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data_edit_cases.h"
#include "data_file_cases.h"
#include "files/ini_edit.h"

namespace {

const DWORD kReadCapacity = 1 << 17;

std::string Shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c < 0x20 || c >= 0x7F || c == '"' ? "\\x%02X" : "%c", c);
        out += hex;
    }
    return out.size() > 100 ? out.substr(0, 100) + "..." : out;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                                nullptr) &&
                                      written == bytes.size());
    CloseHandle(file);
    return ok;
}

bool ReadBytes(const std::string& path, std::string* bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char chunk[4096];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0) bytes->append(chunk, got);
    CloseHandle(file);
    return ok;
}

// NUL-separated strings, as the profile functions list names and lines.
std::vector<std::string> Split(const std::vector<char>& buffer, DWORD length) {
    std::vector<std::string> out;
    for (DWORD at = 0; at < length;) {
        const std::string item(&buffer[at]);
        if (item.empty()) break;
        out.push_back(item);
        at += static_cast<DWORD>(item.size()) + 1;
    }
    return out;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// One thing the profile functions read in a file: what was asked, and the answer.
struct Read {
    std::string label;
    std::string key;  // the key it tells of, upper case; "" for a section's names
    std::string value;
};

bool Written(const std::vector<data_edit_cases::Write>& writes, const std::string& upperKey) {
    for (const data_edit_cases::Write& write : writes)
        for (const DataKeyEdit& e : write)
            if (Upper(e.key) == upperKey) return true;
    return false;
}

// What the profile functions read in a file: the section names; for each
// name, every line of its section and the value of every key in it; also the
// sections and keys written, read where they are not listed (their default
// shows that they are not there).
std::vector<Read> ReadAll(const std::string& path, const std::vector<data_edit_cases::Write>& writes) {
    std::vector<Read> out;
    std::vector<char> buffer(kReadCapacity);
    DWORD n = GetPrivateProfileSectionNamesA(buffer.data(), kReadCapacity, path.c_str());
    std::vector<std::string> names = Split(buffer, n);
    std::string listed;
    for (const std::string& name : names) listed += "[" + name + "]";
    out.push_back({"section names", "", listed});
    for (const data_edit_cases::Write& write : writes)
        for (const DataKeyEdit& e : write) names.push_back(e.section);
    for (const data_file_cases::Lookup& l : data_file_cases::Lookups()) names.push_back(l.section);
    std::vector<std::string> done;
    for (const std::string& name : names) {
        bool seen = false;
        for (const std::string& d : done) seen = seen || Upper(d) == Upper(name);
        if (seen) continue;
        done.push_back(name);
        n = GetPrivateProfileSectionA(name.c_str(), buffer.data(), kReadCapacity, path.c_str());
        const std::vector<std::string> lines = Split(buffer, n);
        out.push_back({"[" + name + "] lines", "", std::to_string(lines.size())});
        // Each line known by its key and which of that key's lines it is: the
        // order of the lines is the line comparison's to check.
        std::vector<std::string> lineKeys;
        for (const std::string& line : lines) {
            const std::string key = Upper(line.substr(0, line.find('=')));
            int count = 1;
            for (const std::string& k : lineKeys) count += k == key ? 1 : 0;
            lineKeys.push_back(key);
            out.push_back({"[" + name + "] line of " + key + " (" + std::to_string(count) + ")", key, line});
        }
        n = GetPrivateProfileStringA(name.c_str(), nullptr, "", buffer.data(), kReadCapacity, path.c_str());
        std::vector<std::string> keys = Split(buffer, n);
        for (const data_edit_cases::Write& write : writes)
            for (const DataKeyEdit& e : write)
                if (Upper(e.section) == Upper(name)) keys.push_back(e.key);
        std::vector<std::string> keysDone;
        for (const std::string& key : keys) {
            bool keySeen = false;
            for (const std::string& d : keysDone) keySeen = keySeen || Upper(d) == Upper(key);
            if (keySeen) continue;
            keysDone.push_back(key);
            GetPrivateProfileStringA(name.c_str(), key.c_str(), "(not there)", buffer.data(), kReadCapacity,
                                     path.c_str());
            out.push_back({"[" + name + "] " + key, Upper(key), buffer.data()});
        }
    }
    return out;
}

const Read* Find(const std::vector<Read>& reads, const std::string& label) {
    for (const Read& r : reads)
        if (r.label == label) return &r;
    return nullptr;
}

// The blanks the profile functions drop around names and values.
bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A; }

struct Line {
    std::string text;
    std::string end;  // "\r\n", "\n", "\r" or "" for a last line without one
};

std::vector<Line> Lines(const std::string& bytes) {
    std::vector<Line> lines;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        size_t next = end;
        if (next < bytes.size()) next += bytes.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({bytes.substr(at, end - at), bytes.substr(end, next - end)});
        at = next;
    }
    return lines;
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && IsBlank(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

// A file's lines with what Wine's writer rewrites taken out (Windows' keeps
// each line as it stands): blank lines dropped; blanks at either end and
// around the first "=" dropped; a name or a value cut at a NUL; a section's
// header written from its name alone, "[" name "]", the name running to the
// line's last "]" without its blanks.
std::vector<std::string> Normalised(const std::string& bytes) {
    std::vector<std::string> out;
    for (const Line& line : Lines(bytes)) {
        std::string text = Trimmed(line.text);
        if (text.empty()) continue;
        const size_t close = text.rfind(']');
        const size_t equals = text.find('=');
        if (text[0] == '[' && close != std::string::npos) {
            text = "[" + Trimmed(UpToNul(text.substr(1, close - 1))) + "]";
        } else if (equals != std::string::npos) {
            text = Trimmed(UpToNul(text.substr(0, equals))) + "=" + Trimmed(UpToNul(text.substr(equals + 1)));
        } else {
            text = Trimmed(UpToNul(text));
        }
        out.push_back(text);
    }
    return out;
}

// A key's name as a line gives it: before the first "=", blanks dropped, up to a NUL.
std::string KeyNameOf(const std::string& text) {
    std::string name = text.substr(0, text.find('='));
    name = name.substr(0, name.find('\0'));
    return Upper(Trimmed(name));
}

bool Contains(const std::vector<Line>& lines, const std::string& text, const std::string& end) {
    for (const Line& line : lines)
        if (line.text == text && line.end == end) return true;
    return false;
}

// The lines of a, each counted out of b once: what a holds that b does not.
std::vector<Line> Missing(const std::vector<Line>& a, const std::vector<Line>& b) {
    std::vector<bool> used(b.size(), false);
    std::vector<Line> out;
    for (const Line& line : a) {
        bool found = false;
        for (size_t i = 0; i < b.size() && !found; ++i)
            if (!used[i] && b[i].text == line.text && b[i].end == line.end) used[i] = found = true;
        if (!found) out.push_back(line);
    }
    return out;
}

// The editor keeps the file as it stands: it takes or replaces only lines of
// the keys written, adds only their lines and their sections' headers, each
// new line ending in CR LF, and a line end after a last line that had none.
std::vector<std::string> ChangesBeyondTheKeys(const std::string& before, const std::string& after,
                                              const std::vector<data_edit_cases::Write>& writes) {
    const std::vector<Line> was = Lines(before), is = Lines(after);
    const std::vector<Line> removed = Missing(was, is), added = Missing(is, was);
    std::vector<std::string> out;
    for (const Line& line : removed) {
        const bool endGiven = line.end.empty() && Contains(added, line.text, "\r\n");
        if (!endGiven && !Written(writes, KeyNameOf(line.text)))
            out.push_back("line taken: \"" + Shown(line.text + line.end) + "\"");
    }
    for (const Line& line : added) {
        bool allowed = line.end == "\r\n" && Contains(removed, line.text, "");
        for (const data_edit_cases::Write& write : writes)
            for (const DataKeyEdit& e : write) {
                allowed = allowed || (line.text == "[" + std::string(e.section) + "]" && line.end == "\r\n");
                if (e.value == nullptr || KeyNameOf(line.text) != Upper(e.key)) continue;
                const std::string name = line.text.substr(0, line.text.find('='));
                allowed = allowed || (line.text == name + "=" + e.value && Trimmed(name) == name);
            }
        if (!allowed) out.push_back("line added: \"" + Shown(line.text + line.end) + "\"");
    }
    int crlf = 0;
    for (const Line& line : is) crlf += line.end == "\r\n" ? 1 : 0;
    for (const Line& line : was) crlf -= line.end == "\r\n" ? 1 : 0;
    if (is.size() > was.size() && crlf < static_cast<int>(is.size() - was.size()))
        out.push_back("new lines without CR LF");
    return out;
}

struct Outcome {
    int compared = 0;
    int differing = 0;
    int differences = 0;
    int platformChanges = 0;  // keys not written that the platform's writer changed and ours kept
};

void Report(Outcome* outcome, const std::string& where, const std::string& what) {
    ++outcome->differences;
    std::printf("%s: %s\n", where.c_str(), what.c_str());
}

bool StillReads(const DataKeyEdit& e, const std::string& path) {
    char value[16];
    GetPrivateProfileStringA(e.section, e.key, "\x01", value, sizeof value, path.c_str());
    return std::strcmp(value, "\x01") != 0;
}

// One fixture, one case: both files made, read and compared.
bool CompareOne(const std::string& folder, int index, const data_file_cases::Case& fixture,
                const data_edit_cases::Case& edits, Outcome* outcome) {
    const std::string stem = folder + "\\e" + std::to_string(index);
    const std::string where = fixture.name + " / " + edits.name;
    // Ours: each write edits the bytes the one before left.
    std::string ours = fixture.text;
    for (const data_edit_cases::Write& write : edits.writes) {
        std::vector<char> out(EditedSizeBound(ours.size(), write.data(), write.size()) + 1);
        size_t size = 0;
        if (!EditDataText(ours.data(), ours.size(), write.data(), write.size(), out.data(), out.size(), &size)) {
            Report(outcome, where, "EditDataText found no room");
            return false;
        }
        ours.assign(out.data(), size);
    }
    // The platform's: one call per edit, on a copy of the fixture.
    const std::string platformPath = stem + "-platform.dat";
    if (!WriteBytes(platformPath, fixture.text) || !WriteBytes(stem + "-ours.dat", ours) ||
        !WriteBytes(stem + "-fixture.dat", fixture.text))
        return false;
    for (const data_edit_cases::Write& write : edits.writes)
        for (const DataKeyEdit& e : write) {
            if (!WritePrivateProfileStringA(e.section, e.key, e.value, platformPath.c_str()) && e.value != nullptr)
                Report(outcome, where, "WritePrivateProfileStringA failed");
            // Ours takes every line of the name in its section, as a second
            // would be read in the first's place: the platform's removal,
            // made again while the key still reads.
            for (int again = 0; e.value == nullptr && again < 8 && StillReads(e, platformPath); ++again)
                WritePrivateProfileStringA(e.section, e.key, nullptr, platformPath.c_str());
        }
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, platformPath.c_str());
    std::string platform;
    if (!ReadBytes(platformPath, &platform) || !WriteBytes(stem + "-platform-read.dat", platform)) return false;

    const int before = outcome->differences;
    ++outcome->compared;
    const std::vector<Read> given = ReadAll(stem + "-fixture.dat", edits.writes);
    const std::vector<Read> ourReads = ReadAll(stem + "-ours.dat", edits.writes);
    const std::vector<Read> platformReads = ReadAll(stem + "-platform-read.dat", edits.writes);
    std::vector<Read> labels = ourReads;
    for (const Read& r : platformReads)
        if (Find(ourReads, r.label) == nullptr) labels.push_back(r);
    for (const Read& r : labels) {
        const Read* a = Find(ourReads, r.label);
        const Read* b = Find(platformReads, r.label);
        const std::string ourValue = a ? "\"" + Shown(a->value) + "\"" : "(not read)";
        const std::string platformValue = b ? "\"" + Shown(b->value) + "\"" : "(not read)";
        if (ourValue == platformValue) continue;
        // A key no edit names that reads in ours as it did before the writes
        // is kept as it was; the platform's writer changed it.
        const Read* c = Find(given, r.label);
        if (!r.key.empty() && !Written(edits.writes, r.key) && a != nullptr && c != nullptr && a->value == c->value) {
            ++outcome->platformChanges;
            std::printf("%s: (kept) %s: ours and before the writes %s, platform %s\n", where.c_str(),
                        r.label.c_str(), ourValue.c_str(), platformValue.c_str());
            continue;
        }
        Report(outcome, where, "read " + Shown(r.label) + ": ours " + ourValue + ", platform " + platformValue);
    }
    const std::vector<std::string> ourLines = Normalised(ours), platformLines = Normalised(platform);
    for (size_t i = 0; i < ourLines.size() || i < platformLines.size(); ++i) {
        const std::string a = i < ourLines.size() ? "\"" + Shown(ourLines[i]) + "\"" : "(none)";
        const std::string b = i < platformLines.size() ? "\"" + Shown(platformLines[i]) + "\"" : "(none)";
        if (a != b) Report(outcome, where, "line " + std::to_string(i + 1) + ": ours " + a + " | platform " + b);
    }
    for (const std::string& change : ChangesBeyondTheKeys(fixture.text, ours, edits.writes))
        Report(outcome, where, change);
    if (outcome->differences != before) ++outcome->differing;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* only = argc >= 3 ? argv[2] : nullptr;
    std::vector<data_file_cases::Case> fixtures = data_file_cases::HandWrittenCases();
    for (const data_file_cases::Case& c : data_file_cases::GeneratedCases()) fixtures.push_back(c);
    for (const data_file_cases::Case& c : data_edit_cases::EditFixtures()) fixtures.push_back(c);
    const std::vector<data_edit_cases::Case> cases = data_edit_cases::EditCases();

    Outcome outcome;
    int fixturesRun = 0;
    for (size_t f = 0; f < fixtures.size(); ++f) {
        if (only != nullptr && fixtures[f].name.find(only) == std::string::npos) continue;
        ++fixturesRun;
        const std::string folder = std::string(argv[1]) + "\\f" + std::to_string(f);
        CreateDirectoryA(folder.c_str(), nullptr);
        for (size_t e = 0; e < cases.size(); ++e) {
            if (!CompareOne(folder, static_cast<int>(e), fixtures[f], cases[e], &outcome)) {
                std::printf("cannot write the files of %s / %s in %s\n", fixtures[f].name.c_str(),
                            cases[e].name.c_str(), folder.c_str());
                return 2;
            }
        }
    }
    std::printf("fixtures=%d edits=%d compared=%d differing=%d differences=%d kept_where_the_platform_changed=%d\n",
                fixturesRun, static_cast<int>(cases.size()), outcome.compared, outcome.differing,
                outcome.differences, outcome.platformChanges);
    return outcome.differences == 0 ? 0 : 1;
}
