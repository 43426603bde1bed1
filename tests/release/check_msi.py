#!/usr/bin/env python3
"""The Windows Installer package under Wine, in a fresh prefix on a display of its own, with a
stand-in server folder holding other files: refused without SERVERDIR, and for a folder that is
not there or lacks the server's program; installed (the program, the Startup shortcut, the event
source). A backup monitor waiting for an owed restart and the shortcut's crash watch run when a
newer package comes: both close for the update (exit code 0, the update line), both run again
afterwards as the new program, and the restart is made at its moment. The older package is then
refused; removal ends the running crash watch, starts nothing and takes away everything it put
there, and nothing else. Then CRASHWATCH=0 leaves the shortcut out. What the copies did is read
from their log and the process list, not from the installer's word. Every msiexec runs silently
with /norestart: a reboot asked for is an exit code other than 0.

    check_msi.py --msi OLD.msi --exe OLD.exe --newer NEW.msi --newer-exe NEW.exe
                 --server FAXSERVER.EXE --driver DRIVER.EXE --work DIR NAME
"""
import argparse
import datetime
import ntpath
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from scenarios import (DAYS, EVENT_SOURCE_KEY, RESTARTING, STARTUP, SUPERVISION, Failure, World,  # noqa: E402
                       check, check_equal, check_restart_at_its_moment, owed_record, wait_for_record)

COMMON_STARTUP = ("drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "StartUp")
# msiexec's exit code for a failed install (1603), as the exit status of a Unix process keeps it.
INSTALL_FAILURE = 1603 & 0xFF


def read_lnk(path):
    """(target, arguments, start folder, advertised) of a shell link, read as its format lays it out."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:4] == b"\x4c\x00\x00\x00", f"{path} is not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    pos = 0x4C
    if flags & 0x1:  # an item id list
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = None
    if flags & 0x2:  # link info: the local base path and its suffix, in the ANSI code page
        size, header, info_flags = struct.unpack_from("<III", data, pos)
        base_at, suffix_at = struct.unpack_from("<I", data, pos + 16)[0], struct.unpack_from("<I", data, pos + 24)[0]
        if info_flags & 0x1:
            def ansi(at):
                return data[pos + at:data.index(b"\0", pos + at)].decode("latin-1")
            target = ansi(base_at) + ansi(suffix_at)
        pos += size
    strings = {}
    for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "folder"), (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0]
            width = 2 if flags & 0x80 else 1
            raw = data[pos + 2:pos + 2 + count * width]
            # Wine counts the terminating NUL.
            strings[name] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            pos += 2 + count * width
    return target, strings.get("arguments"), strings.get("folder"), bool(flags & 0x1000)


class Package(World):
    def __init__(self, opts, name):
        super().__init__(opts, name)
        os.remove(self.path("autostartup.exe"))  # the package brings it
        self.write(self.path("notes.txt"), "the server's own file\r\n")
        self.shortcut = os.path.join(self.prefix, *COMMON_STARTUP, "autostartup.lnk")
        self.logs = 0

    def server_files(self):
        """{relative path: bytes} of every file in the server's folder."""
        files = {}
        for top, _, names in os.walk(self.folder):
            for name in names:
                with open(os.path.join(top, name), "rb") as f:
                    files[os.path.relpath(os.path.join(top, name), self.folder)] = f.read()
        return files

    def msiexec(self, *args):
        """Runs msiexec silently with a verbose log; returns (exit code, log text, seconds)."""
        self.logs += 1
        log = os.path.join(self.root, f"msiexec-{self.logs}.log")
        began = time.monotonic()
        rc = subprocess.run(["wine", "msiexec", *args, "/qn", "/norestart", "/l*v", "Z:" + log.replace("/", "\\")],
                            cwd=self.root, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=300).returncode
        seconds = time.monotonic() - began
        with open(log, "rb") as f:
            raw = f.read()
        text = raw.decode("utf-16-le" if raw[:2] == b"\xff\xfe" else "latin-1", "replace")
        shown = " ".join(ntpath.basename(a) if a.endswith(".msi") else a for a in args)
        print(f"   msiexec {shown}: exit code {rc} in {seconds:.1f} s", flush=True)
        return rc, text, seconds

    def program(self):
        try:
            with open(self.path("autostartup.exe"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def event_source(self):
        """{value name: [type, data]} of the event source's key; None without the key."""
        rc, out = self.run_helper(["reg", "query", EVENT_SOURCE_KEY], self.root)
        if rc != 0:
            return None
        return {line.split()[0]: line.split(None, 2)[1:] for line in out.splitlines() if line.startswith("    ")}

    def run_shortcut(self):
        """Opens the shortcut as the shell opens it at log-on; waits for the crash watch's lines."""
        lines = len(self.log_messages())
        windows_path = "C:\\" + "\\".join(COMMON_STARTUP[1:]) + "\\autostartup.lnk"
        p = subprocess.Popen(["wine", "start", "/wait", windows_path], cwd=self.root, env=self.env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(p)
        self.wait_until(lambda: len(self.log_messages()) >= lines + 2, 120, "the crash watch's start-up lines")
        check_equal(self.log_messages()[lines:], [STARTUP["/P"], SUPERVISION["/P"]], "the crash watch's lines")
        return p


def refused(log):
    """The launch conditions ran, failed, and nothing was installed after them."""
    return "Action start" in log and "LaunchConditions. Return value 1." not in log and "InstallFiles" not in log


def check_installed(w, exe):
    check_equal(w.program(), exe, "the installed program")
    target, arguments, folder, advertised = read_lnk(w.shortcut)
    check_equal((target, arguments, folder.rstrip("\\"), advertised),
                (w.windows_folder() + "\\autostartup.exe", "/P", w.windows_folder(), False),
                "the shortcut's target, arguments, start folder and whether advertised")
    check_equal(w.event_source(), {"EventMessageFile": ["REG_EXPAND_SZ", w.windows_folder() + "\\autostartup.exe"],
                                   "TypesSupported": ["REG_DWORD", "0x7"]}, "the event source")


UPDATE = "Autostart is closing down for an update..."
CLOSE_ON_RESTART = "Autostart is now closing down..."


def copies_running(w):
    """[(pid, role, runs the program file now in place)] of every copy of this world's program,
    read from the process list: each maps the program's file, and a copy of the file now there
    maps it by that file's inode. The role is the switch of its command line ("" for none)."""
    program = w.path("autostartup.exe")
    try:
        inode = os.stat(program).st_ino
    except FileNotFoundError:
        inode = None
    copies = []
    for pid in (name for name in os.listdir("/proc") if name.isdigit()):
        try:
            with open(f"/proc/{pid}/maps") as f:
                maps = [line.split() for line in f if line.rstrip().endswith(program) or program + " (deleted)" in line]
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().decode("latin-1").split("\0")
        except OSError:
            continue  # gone meanwhile, or not ours to read
        if not maps:
            continue
        switches = [a for a in args[1:] if a in ("/P", "/B")]
        current = any(len(m) >= 6 and m[-1] == program and int(m[4]) == inode for m in maps)
        copies.append((int(pid), switches[0] if switches else "", current))
    return copies


def started_after(lines, first):
    """The start-up lines among lines[first:], as a sorted list of roles."""
    roles = {STARTUP[role]: role for role in STARTUP}
    return sorted(roles[line] for line in lines[first:] if line in roles)


def custom_action_lines(log):
    """The installer log's lines written by the package's own custom action."""
    return [line.strip() for line in log.splitlines() if "autostartup-setup:" in line]


def run(w, opts):
    def read(path):
        with open(path, "rb") as f:
            return f.read()
    old_exe, new_exe = read(opts.exe), read(opts.newer_exe)
    check(old_exe != new_exe, "the newer package's program is the same as the older one's")
    msi, newer = "Z:" + opts.msi.replace("/", "\\"), "Z:" + opts.newer.replace("/", "\\")
    theirs = w.server_files()

    # Silent, the refusal's message goes nowhere (not even to Wine's log): the launch conditions
    # failed, nothing was installed. release check 9 reads the messages in the package.
    rc, log, _ = w.msiexec("/i", msi)
    check_equal(rc, INSTALL_FAILURE, "msiexec /i's exit code without SERVERDIR")
    check(refused(log), "the launch conditions did not refuse the install without SERVERDIR")
    check_equal(w.program(), None, "the program after the refusal")
    # A mistyped folder, and one without the server's program: refused, and nothing made.
    empty = os.path.join(w.root, "empty")
    os.mkdir(empty)
    for folder in (os.path.join(w.root, "mistyped"), empty):
        rc, log, _ = w.msiexec("/i", msi, "SERVERDIR=Z:" + folder.replace("/", "\\"))
        check_equal(rc, INSTALL_FAILURE, f"msiexec /i's exit code with SERVERDIR {os.path.basename(folder)}")
        check(refused(log), f"the launch conditions did not refuse SERVERDIR {os.path.basename(folder)}")
    check(not os.path.exists(os.path.join(w.root, "mistyped")), "the mistyped folder was made")
    check_equal(os.listdir(empty), [], "the folder without the server's program after the refusal")

    rc, _, _ = w.msiexec("/i", msi, f"SERVERDIR={w.windows_folder()}")
    check_equal(rc, 0, "msiexec /i's exit code")
    check_installed(w, old_exe)
    check_equal({k: v for k, v in w.server_files().items() if k != "autostartup.exe"}, theirs,
                "the server's files after the install")

    # A backup monitor waiting for the restart owed after a proper close-down, a few minutes
    # ahead, and the crash watch of the shortcut beside it (which leaves that restart to it).
    due = (datetime.datetime.now() + datetime.timedelta(seconds=270)).replace(second=0, microsecond=0)
    due_text = f"{due:%Y/%m/%d %H:%M}"
    w.write_data(f"[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n[AUTOCLOSE]\nLASTCLOSE={DAYS[due.weekday()]}\n"
                 f"LASTCLOSETIME={due:%H:%M}\nRESTARTPERIOD=00:00\n")
    monitor = w.start_app("/B")
    wait_for_record(w, due_text)
    watch = w.run_shortcut()
    lines = w.log_messages()
    check_equal(sorted(role for _, role, current in copies_running(w) if current), ["/B", "/P"],
                "the copies running before the upgrade")

    rc, log, _ = w.msiexec("/i", newer)
    check_equal(rc, 0, "the upgrade's exit code")
    print("   the custom action's lines of the upgrade:\n" +
          "\n".join("      " + line for line in custom_action_lines(log)), flush=True)
    check_equal((w.wait_exit(monitor, 120), w.wait_exit(watch, 120)), (0, 0),
                "exit codes of the backup monitor and the crash watch ended by the upgrade")
    check_installed(w, new_exe)
    after = w.log_messages()
    check_equal(after[len(lines):len(lines) + 2], [UPDATE, UPDATE], "the lines of the copies ended by the upgrade")
    check(datetime.datetime.now() < due, "the upgrade ended after the restart was due: nothing to tell")
    # Both come back, each in its role, as the program now in place.
    w.wait_until(lambda: started_after(w.log_messages(), len(lines) + 2) == ["/B", "/P"], 120,
                 "the start-up lines of the copies started again")
    w.wait_until(lambda: sorted(role for _, role, current in copies_running(w) if current) == ["/B", "/P"], 60,
                 "the copies started again, running the new program")
    check_equal(owed_record(w)[0], due_text, "the record after the upgrade")

    # The backup monitor started again makes the restart at its moment, and only that one.
    first = len(lines) + 2
    w.wait_until(lambda: CLOSE_ON_RESTART in w.log_messages()[first:], 420, "the owed restart")
    restarted = [line for line in w.log_messages()[first:] if line not in (STARTUP["/B"], STARTUP["/P"],
                                                                         SUPERVISION["/B"], SUPERVISION["/P"])]
    check_equal(restarted, [RESTARTING, CLOSE_ON_RESTART], "the lines of the restart after the upgrade")
    check_restart_at_its_moment(w, due, first)
    check_equal(len(w.launches()), 1, "starts of the server")

    rc, log, _ = w.msiexec("/i", msi)
    check_equal(rc, INSTALL_FAILURE, "the downgrade's exit code")
    check(refused(log), "the launch conditions did not refuse the downgrade")
    check_equal(w.program(), new_exe, "the program after the refused downgrade")

    # The removal ends the crash watch left running, and starts nothing again.
    w.wait_until(lambda: [role for _, role, _ in copies_running(w)] == ["/P"], 60,
                 "the crash watch alone after the restart")
    lines = w.log_messages()
    rc, log, _ = w.msiexec("/x", newer)
    check_equal(rc, 0, "msiexec /x's exit code")
    print("   the custom action's lines of the removal:\n" +
          "\n".join("      " + line for line in custom_action_lines(log)), flush=True)
    w.wait_until(lambda: copies_running(w) == [], 60, "the end of every copy")
    time.sleep(5)  # whatever the removal might start would be there by now
    check_equal(copies_running(w), [], "copies running after the removal")
    check_equal(w.log_messages()[len(lines):], [UPDATE], "log after the removal")
    check_equal(w.program(), None, "the program after the removal")
    check(not os.path.exists(w.shortcut), "the shortcut is still there after the removal")
    check_equal(w.event_source(), None, "the event source after the removal")
    left = w.server_files()
    check_equal(sorted(left), sorted(set(theirs) | {"restartlog.txt", "launches.txt", "DATA/RAW/VLMRSERVER.DAT"}),
                "the server's folder after the removal")
    check_equal({k: left[k] for k in theirs if k != "DATA/RAW/VLMRSERVER.DAT"},
                {k: v for k, v in theirs.items() if k != "DATA/RAW/VLMRSERVER.DAT"},
                "the server's files after the removal")

    rc, _, _ = w.msiexec("/i", newer, f"SERVERDIR={w.windows_folder()}", "CRASHWATCH=0")
    check_equal(rc, 0, "msiexec /i CRASHWATCH=0's exit code")
    check_equal(w.program(), new_exe, "the program installed with CRASHWATCH=0")
    check(not os.path.exists(w.shortcut), "a shortcut with CRASHWATCH=0")
    check_equal(w.msiexec("/x", newer)[0], 0, "msiexec /x's exit code after CRASHWATCH=0")
    check_equal(w.program(), None, "the program after the second removal")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--msi", "--exe", "--newer", "--newer-exe", "--server", "--driver", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("name")
    opts = parser.parse_args()
    opts.msi, opts.newer = os.path.abspath(opts.msi), os.path.abspath(opts.newer)
    print(f"== {opts.name}", flush=True)
    began = time.monotonic()
    try:
        with Package(opts, opts.name) as w:
            run(w, opts)
    except (Failure, subprocess.TimeoutExpired, OSError) as e:
        print(f"   FAILED: {type(e).__name__}: {e}", flush=True)
        return 1
    print(f"   passed in {time.monotonic() - began:.1f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
