#!/usr/bin/env python3
"""The Windows Installer package under Wine, in a fresh prefix on a display of its own, with a
stand-in server folder holding other files: refused without SERVERDIR; installed (the program,
the Startup shortcut, the event source); the shortcut's command starts a crash watch that reads
that folder's data file; a newer package ends that crash watch (exit code 0) and replaces the
program; the older package is then refused; removal ends a running crash watch and takes away
everything it put there, and nothing else. Then CRASHWATCH=0 leaves the shortcut out.

    check_msi.py --msi OLD.msi --exe OLD.exe --newer NEW.msi --newer-exe NEW.exe
                 --server FAXSERVER.EXE --driver DRIVER.EXE --work DIR NAME
"""
import argparse
import ntpath
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from scenarios import (EVENT_SOURCE_KEY, ON_REQUEST, STARTUP, SUPERVISION, Failure, World,  # noqa: E402
                       check, check_equal, check_full_path_launch)

COMMON_STARTUP = ("drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "StartUp")
# msiexec's exit code for a failed install (1603), as the exit status of a Unix process keeps it.
INSTALL_FAILURE = 1603 & 0xFF
CRASH_DATA = "[SERVER]\nHWND=5555\n[FAXSERVERMAIN]\nVALIDCLOSEDOWN=0\n"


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
        rc = subprocess.run(["wine", "msiexec", *args, "/qn", "/l*v", "Z:" + log.replace("/", "\\")],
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


def run(w, opts):
    def read(path):
        with open(path, "rb") as f:
            return f.read()
    old_exe, new_exe = read(opts.exe), read(opts.newer_exe)
    check(old_exe != new_exe, "the newer package's program is the same as the older one's")
    msi, newer = "Z:" + opts.msi.replace("/", "\\"), "Z:" + opts.newer.replace("/", "\\")
    w.write_data(CRASH_DATA)
    theirs = w.server_files()

    # Silent, the refusal's message goes nowhere (not even to Wine's log): the launch conditions
    # failed, nothing was installed. release check 9 reads the messages in the package.
    rc, log, _ = w.msiexec("/i", msi)
    check_equal(rc, INSTALL_FAILURE, "msiexec /i's exit code without SERVERDIR")
    check(refused(log), "the launch conditions did not refuse the install without SERVERDIR")
    check_equal(w.program(), None, "the program after the refusal")

    rc, _, _ = w.msiexec("/i", msi, f"SERVERDIR={w.windows_folder()}")
    check_equal(rc, 0, "msiexec /i's exit code")
    check_installed(w, old_exe)
    check_equal({k: v for k, v in w.server_files().items() if k != "autostartup.exe"}, theirs,
                "the server's files after the install")

    # At log-on: the crash watch in the server's folder finds the crash in its data file.
    watch = w.run_shortcut()
    w.wait_until(lambda: len(w.launches()) >= 1, 120, "the crash restart")
    check_full_path_launch(w, w.launches()[0])
    w.wait_until(lambda: len(w.log_messages()) >= 5, 60, "the restart's lines")
    lines, launches = w.log_messages(), w.launches()

    rc, _, _ = w.msiexec("/i", newer)
    check_equal(rc, 0, "the upgrade's exit code")
    check_equal(w.wait_exit(watch, 120), 0, "exit code of the crash watch ended by the upgrade")
    check_installed(w, new_exe)
    # Ended as taskkill ends it: its one line, and nothing started.
    check_equal((w.log_messages(), w.launches()), (lines + [ON_REQUEST], launches),
                "log and launches after the upgrade")

    rc, log, _ = w.msiexec("/i", msi)
    check_equal(rc, INSTALL_FAILURE, "the downgrade's exit code")
    check(refused(log), "the launch conditions did not refuse the downgrade")
    check_equal(w.program(), new_exe, "the program after the refused downgrade")

    watch = w.run_shortcut()
    lines, launches = w.log_messages(), w.launches()
    rc, _, _ = w.msiexec("/x", newer)
    check_equal(rc, 0, "msiexec /x's exit code")
    check_equal(w.wait_exit(watch, 120), 0, "exit code of the crash watch ended by the removal")
    check_equal((w.log_messages(), w.launches()), (lines + [ON_REQUEST], launches),
                "log and launches after the removal")
    check_equal(w.program(), None, "the program after the removal")
    check(not os.path.exists(w.shortcut), "the shortcut is still there after the removal")
    check_equal(w.event_source(), None, "the event source after the removal")
    left = w.server_files()
    check_equal(sorted(left), sorted(set(theirs) | {"restartlog.txt", "launches.txt"}),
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
