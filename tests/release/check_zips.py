#!/usr/bin/env python3
"""Checks a release folder: the zips' names, the three files in a fixed order packed the same
way every time, the programs as released, the guide in CR LF lines of 78 columns at most
naming the commit, every time the commit's; and BUILDINFO, read back against this machine.

    check_zips.py DIST VERSION SOURCE_DATE_EPOCH COMMIT [--snapshot] [--unsigned]

--snapshot: a snapshot's, its names carrying the commit; --unsigned: made without signing.
"""
import datetime
import os
import re
import subprocess
import sys
import zipfile

GUIDE_WIDTH = 78
# How pack_zip packs each entry: deflated by Info-ZIP 3.0 on Unix, mode 0644, no extras;
# the text flag on the guide alone.
PACKING = {"compress_type": zipfile.ZIP_DEFLATED, "create_system": 3, "create_version": 30,
           "extract_version": 20, "external_attr": 0o100644 << 16, "flag_bits": 0, "volume": 0,
           "comment": b""}
TEXT_FLAG = {"autostartup.exe": 0, "README.TXT": 1, "register-eventlog.cmd": 1}
# The packages whose versions make the bytes.
NEEDED_TOOLS = [r"g\+\+-mingw-w64-i686-.*", r"g\+\+-mingw-w64-x86-64-.*", r"gcc-mingw-w64-i686-.*",
                r"gcc-mingw-w64-x86-64-.*", "binutils-mingw-w64-i686", "binutils-mingw-w64-x86-64",
                "mingw-w64-i686-dev", "mingw-w64-x86-64-dev", "mingw-w64-common", "cmake", "zip", "python3"]


# The guide's sections an operator looks for, each a heading of its own.
GUIDE_SECTIONS = ["What it does: run modes", "Setting it up", "Files it reads and writes",
                  "The event log", "Exit codes", "Timing", "The restart day", "Log-off and shut-down",
                  "Stopping, servicing and removing it", "At 3 a.m.: troubleshooting"]
SNAPSHOT = "A snapshot of work not yet released under a version of its own."
LOG_MESSAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "files",
                            "log_messages.cpp")
LOG_LINE_EXAMPLE = re.compile(r"\s*\d{4}/\d\d/\d\d  \d\d:\d\d:\d\d ")


def fail(message):
    sys.exit(f"release check: {message}")


def log_messages():
    with open(LOG_MESSAGES, encoding="utf-8") as f:
        return re.findall(r'"([^"]*\.\.\.)"', f.read())


def log_events():
    """(text, event id, type) of each message, as the program reports it."""
    with open(LOG_MESSAGES, encoding="utf-8") as f:
        return [(text, number, kind.lower()) for number, kind, text in
                re.findall(r'\{LogMessage::\w+, (\d+), EventType::(\w+),\s*"([^"]*)"\}', f.read())]


def check_guide(name, text, version, commit, snapshot=False):
    """The guide: lines of 78 columns at most, its sections, nothing the zip does not hold, and
    every log message quoted on a line of its own, so that "manually...." never reads as prose."""
    lines = text.split("\r\n")
    # The one line allowed past the width: a program text too wide to stand whole on any line.
    wide = [line for line in lines if len(line) > GUIDE_WIDTH and not re.fullmatch(r'"[^"]*\.\.\."[^\s"]*', line)]
    if wide:
        fail(f"{name}: {len(wide)} lines of the guide are wider than {GUIDE_WIDTH}: {wide[0]!r}")
    for needed in (f"Version {version}, built from commit {commit}.", "/P", "/B",
                   "One copy of each", "certutil -hashfile", "SHA256SUMS", "Unblock",
                   "shell:startup", "Start in", "taskkill /im autostartup.exe",
                   'register-eventlog.cmd" /u', "LASTSTART"):
        if needed not in text:
            fail(f"{name}: the guide lacks {needed!r}")
    if (SNAPSHOT in text) != snapshot or ("Not for production" in text) != snapshot:
        fail(f"{name}: the guide {'does not say' if snapshot else 'says'} it is a snapshot, not for production")
    marks = [line for line in lines if line.startswith("#")]
    if marks:
        fail(f"{name}: a heading keeps its Markdown marks: {marks[0]!r}")
    headings = {lines[i] for i in range(len(lines) - 1) if lines[i + 1] == "-" * len(lines[i]) != ""}
    for title in GUIDE_SECTIONS:
        if title not in headings:
            fail(f"{name}: the guide has no section {title!r}")
    for stray in ("<version>", "docs/", ".md", "build/"):
        if stray in text:
            fail(f"{name}: the guide names {stray!r}, which is not in the zip")
    joined = " ".join(line.strip() for line in lines)
    # Every program text whole on one line, so that Notepad's Find finds it.
    for quoted_text in set(re.findall(r'"[^"\r\n]*?\.\.\."', joined)):
        if not any(quoted_text in line for line in lines):
            fail(f"{name}: {quoted_text} is split across lines")
    # The one table of messages: each with the event id and type the program reports it under.
    events = log_events()
    if len(events) != len(log_messages()):
        fail(f"read {len(events)} events of {len(log_messages())} messages from {LOG_MESSAGES}")
    for message, number, kind in events:
        if f'"{message}"\r\n    event: {number}, {kind}\r\n' not in text:
            fail(f"{name}: the table of messages lacks {message!r} as event {number}, {kind}")
    for message in log_messages():
        if f'"{message}"' not in joined:
            fail(f"{name}: the guide never quotes {message!r}")
        for line in lines:
            if message in line and not LOG_LINE_EXAMPLE.match(line) and \
                    not re.fullmatch(r'\s*"' + re.escape(message) + r'"[^\s"]*', line):
                fail(f"{name}: {message!r} stands inside the prose: {line!r}")


def main():
    dist, version, epoch, commit = sys.argv[1:5]
    options = sys.argv[5:]
    if set(options) - {"--snapshot", "--unsigned"}:
        fail(f"unknown options {options}")
    snapshot = "--snapshot" in options
    base = f"autostartup-{version}" + (f"-snapshot-{commit[:12]}" if snapshot else "")
    stamp = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    # Zip times have two-second steps.
    expected_time = (stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second // 2 * 2)
    for arch in ("win32", "win64"):
        for signed in ("",) if "--unsigned" in options else ("", "signed/"):
            name = f"{base}-{arch}{'-signed' if signed else ''}.zip"
            path = os.path.join(dist, name)
            if not os.path.exists(path):
                fail(f"no {name}")
            with zipfile.ZipFile(path) as z:
                entries = z.infolist()
                print(f"{name}:")
                for e in entries:
                    print(f"  {e.file_size:8d}  {datetime.datetime(*e.date_time)}  {e.filename}")
                if [e.filename for e in entries] != ["autostartup.exe", "README.TXT", "register-eventlog.cmd"]:
                    fail(f"{name} holds {[e.filename for e in entries]}")
                if z.comment:
                    fail(f"{name} carries a comment")
                for e in entries:
                    packed = {k: getattr(e, k) for k in PACKING}
                    if packed != PACKING or e.internal_attr != TEXT_FLAG[e.filename]:
                        fail(f"{name}: {e.filename} packed as {packed}, internal {e.internal_attr}")
                    if e.date_time != expected_time:
                        fail(f"{name}: {e.filename} dated {e.date_time}, not the commit's {expected_time}")
                    if e.extra:
                        fail(f"{name}: {e.filename} carries extra attributes")
                with open(os.path.join(dist, signed + arch, "autostartup.exe"), "rb") as f:
                    if z.read("autostartup.exe") != f.read():
                        fail(f"{name}: the program is not the one released beside it")
                for text_file in ("README.TXT", "register-eventlog.cmd"):
                    data = z.read(text_file)
                    if data.count(b"\n") != data.count(b"\r\n") or not data.endswith(b"\r\n"):
                        fail(f"{name}: the lines of {text_file} do not all end in CR LF")
                check_guide(name, z.read("README.TXT").decode("cp1252"), version, commit, snapshot)
    print("zips: names, entries, packing, programs, guide and times as they should be")
    check_buildinfo(dist, version, epoch, commit, snapshot)


def installed_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                          text=True, check=True).stdout


def check_buildinfo(dist, version, epoch, commit, snapshot):
    with open(os.path.join(dist, "SHA256SUMS")) as f:
        if not any(line.split()[-1] == "BUILDINFO" for line in f if line.strip()):
            fail("SHA256SUMS does not list BUILDINFO")
    with open(os.path.join(dist, "BUILDINFO")) as f:
        text = f.read()
    fields = dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", text, re.M))
    for key, want in (("Version", version), ("Commit", commit), ("Source-Date-Epoch", epoch),
                      ("Snapshot", "yes" if snapshot else None)):
        if fields.get(key) != want:
            fail(f"BUILDINFO's {key} is {fields.get(key)!r}, not {want!r}")
    tools = dict(re.findall(r"^ (\S+) \(= (\S+)\)$", text, re.M))
    for pattern in NEEDED_TOOLS:
        if not any(re.fullmatch(pattern, package) for package in tools):
            fail(f"BUILDINFO names no package {pattern}")
    for package, recorded in tools.items():
        if installed_version(package) != recorded:
            fail(f"BUILDINFO: {package} {recorded}, but {installed_version(package)} is installed")
    print(f"BUILDINFO: commit, version, {'a snapshot, ' if snapshot else ''}time and {len(tools)} tools as installed here")


if __name__ == "__main__":
    main()
