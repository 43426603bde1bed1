#!/usr/bin/env python3
"""End-to-end scenarios: the real autostartup.exe under Wine, on a virtual display.

Each scenario gets its own folder (the program's current directory, holding the
stand-in FAXSERVER.EXE and DATA\\RAW\\VLMRSERVER.DAT), its own Wine prefix and
its own Xvfb, so scenarios can run in parallel. Time bounds are lower bounds
only; waits are for conditions, with generous timeouts.

    scenarios.py --list
    scenarios.py --exe A --server S --driver D --data-check C --profile-check P --edit-check E --work DIR NAME
"""
import argparse
import datetime
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCENARIOS = {}

DAYS = ["MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"]  # datetime.weekday() order

STARTUP = {"/P": "Permanent monitor request identified...",
           "/B": "Backup monitor request identified...",
           "": "Auto server start request identified..."}
SUPERVISION = {"/P": "Autostart system for full server protection started...",
               "/B": "Backup close/restart system started...",
               "": "Autostarting the Velmora server..."}
QUESTION = ("Are you sure you want to close this program down ?\\r\\n\\r\\n"
            "If you do so, and Velmora has been closed down by\\r\\n"
            "the auto shutdown feature, It will NOT be restarted automatically")


# The event log's ids and types, published for monitoring rules: pinned as released.
EVENTS = {
    "Permanent monitor request identified...": ("information", 1001),
    "Backup monitor request identified...": ("information", 1002),
    "Auto server start request identified...": ("information", 1003),
    "Autostart system for full server protection started...": ("information", 1011),
    "Backup close/restart system started...": ("information", 1012),
    "Autostarting the Velmora server...": ("information", 1013),
    "Autostart is already running - this copy is closing down...": ("warning", 1021),
    "Autostart system is being closed down manually...": ("information", 1022),
    "Autostart is closing down with Windows...": ("information", 1023),
    "Autostart is now closing down...": ("information", 1024),
    "Autostart is closing down on request...": ("information", 1025),
    "Autostart is closing down for an update...": ("information", 1026),
    "Autostart HAS started fax server successfully...": ("information", 2001),
    "Autostart has identified improper fax server closedown...": ("warning", 2011),
    "Autostart is restarting fax server system...": ("information", 2012),
    "Autostart HAS restarted fax server successfully...": ("information", 2013),
    "Autostart is restarting fax server system after specified delay period...": ("information", 2021),
    "Autostart is resuming the restart after an automatic close-down...": ("information", 2022),
    "Autostart finds the fax server program running without its window - waiting...": ("warning", 2031),
    "Autostart finds the fax server running in another session...": ("information", 2032),
    "Autostart is restarting fax server system on request...": ("information", 2041),
    "No close time specified - ABORTING...": ("error", 3001),
    "No restart period specified - ABORTING...": ("error", 3002),
    "Autostart could not start the fax server - retrying...": ("error", 3011),
    "Autostart could not start the fax server...": ("error", 3012),
    "Autostart could not resume the restart - retrying...": ("error", 3013),
    "Autostart cannot read the fax server data file - waiting...": ("error", 3021),
    "Autostart cannot write the fax server data file - retrying...": ("warning", 3022),
    "Autostart could not start its timer - closing down...": ("error", 3031),
    "Autostart finds the fax server not responding...": ("warning", 2051),
    "Autostart finds the fax server responding again...": ("information", 2052),
}
ON_REQUEST = "Autostart is closing down on request..."
MANUALLY = "Autostart system is being closed down manually..."
RESTART_ON_REQUEST = "Autostart is restarting fax server system on request..."
EVENT_TYPES = {1: "error", 2: "warning", 4: "information"}
# Wine's event log writes each report to its debug channels: the call with its type and
# id, then the insertion string on the channel class of its type.
REPORT = re.compile(r"fixme:advapi:ReportEventW \(\w+,0x(\w{4}),0x\w{4},0x(\w{8}),")
REPORTED_TEXT = re.compile(r"(?:trace|warn|err):eventlog:ReportEventW L\"(.*)\"$")


def scenario(fn):
    SCENARIOS[fn.__name__] = fn
    return fn


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}:\n  expected {expected!r}\n  actual   {actual!r}")


def output_so_far(f):
    """What a running child has written into f. Read without moving the file's offset, which the
    child shares: a seek here would have its next write land over the start."""
    fd = f.fileno()
    return os.pread(fd, os.fstat(fd).st_size, 0).decode("latin-1").replace("\r\n", "\n")


class World:
    """One scenario's folder, prefix and display, and the tools to drive them."""

    def __init__(self, opts, name):
        self.opts = opts
        self.root = os.path.join(opts.work, name)
        shutil.rmtree(self.root, ignore_errors=True)
        self.folder = os.path.join(self.root, "fax")
        self.prefix = os.path.join(self.root, "prefix")
        os.makedirs(os.path.join(self.folder, "DATA", "RAW"))
        shutil.copy(opts.exe, os.path.join(self.folder, "autostartup.exe"))
        shutil.copy(opts.server, os.path.join(self.folder, "FAXSERVER.EXE"))
        self.driver_exe = os.path.join(self.root, "driver.exe")
        shutil.copy(opts.driver, self.driver_exe)
        self.processes = []
        self.immutable = []
        self.xvfb = None
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64",
                        # A UTF-8 file name then maps to its code-page byte (ü to 0xFC).
                        LC_ALL="C.UTF-8")
        # The C runtime under Wine misreads a Unix TZ; the program takes the
        # platform's local time, and so does every check here.
        self.env.pop("TZ", None)

    # ---- set-up and tear-down ----
    def __enter__(self):
        try:
            self.prepare()
        except BaseException:
            self.__exit__(*sys.exc_info())  # a failed set-up still ends the display
            raise
        return self

    def prepare(self):
        self.start_display()
        began = time.monotonic()
        # The prefix's wineserver and services start with no pipe of ours, and the
        # helpers write to files: nothing long-lived can hold our output open.
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        boot_log = os.path.join(self.root, "wineboot.txt")
        for attempt in (1, 2, 3):
            os.makedirs(self.prefix)
            with open(boot_log, "wb") as err:
                rc = subprocess.run(["wineboot", "-i"], env=self.env, timeout=300, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=err).returncode
            if rc == 0:
                break
            with open(boot_log, "rb") as err:
                said = err.read().decode("utf-8", "replace").strip().splitlines()[-3:]
            print(f"wineboot failed with {rc} (attempt {attempt}): {' | '.join(said)}", flush=True)
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=60, **quiet)
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=60, **quiet)
            # A start that failed half-way leaves a prefix that fails again: begin afresh, a
            # moment later, as whatever got in the way (a loaded machine) may have passed.
            shutil.rmtree(self.prefix, ignore_errors=True)
            time.sleep(5)
        else:
            raise Failure("could not prepare the Wine prefix")
        print(f"prefix ready in {time.monotonic() - began:.1f} s", flush=True)

    def __exit__(self, *exc):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        if self.xvfb is not None:
            self.xvfb.send_signal(signal.SIGTERM)
            self.xvfb.wait(timeout=30)
        for path in self.immutable:
            subprocess.run(["chattr", "-i", path])
        # The prefix is large; the scenario folder stays for inspection.
        shutil.rmtree(self.prefix, ignore_errors=True)
        return False

    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    # ---- the program and the helpers ----
    def start_app(self, *args, folder=None, exe="autostartup.exe", events=False):
        """events: Wine's reports of the program's event-log calls go to a file (see reported_events)."""
        env, err = self.env, subprocess.DEVNULL
        if events:
            env = dict(self.env, WINEDEBUG="-all,+eventlog,fixme+advapi")
            err = open(os.path.join(self.root, f"events-{len(self.processes)}.txt"), "wb")
        p = subprocess.Popen(["wine", exe, *args], cwd=folder or self.folder,
                             env=env, stdout=subprocess.DEVNULL, stderr=err)
        p.events_path = err.name if events else None
        self.processes.append(p)
        return p

    @staticmethod
    def reported_events(p):
        """[(type, id, text)] of each event the program reported, in order."""
        events, pending = [], None
        with open(p.events_path, "rb") as f:
            for line in f.read().decode("utf-8", "replace").splitlines():
                call = REPORT.search(line)
                if call:
                    pending = (EVENT_TYPES.get(int(call.group(1), 16), call.group(1)), int(call.group(2), 16))
                    continue
                text = REPORTED_TEXT.search(line)
                if text and pending:
                    events.append(pending + (text.group(1),))
                    pending = None
        return events

    def check_events_follow_the_log(self, p, first_line=0):
        """Each line of the program's restart log (from first_line on, where earlier lines are
        other copies') reported once, in order, with its pinned id and type."""
        expected = [EVENTS[m] + (m,) for m in self.log_messages()[first_line:]]
        check_equal(self.reported_events(p), expected, "events reported")
        print("   events: " + " | ".join(f"{t} {i}" for t, i, _ in expected), flush=True)

    def start_server(self, **settings):
        """Starts the stand-in ourselves (a server that was already running)."""
        self.configure_server(**settings)
        p = subprocess.Popen(["wine", "FAXSERVER.EXE"], cwd=self.folder, env=self.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(p)
        check(self.driver("server-up", "60")[0] == 0, "the stand-in server did not come up")
        return p

    def configure_server(self, **settings):
        lines = ["[server]"] + [f"{k}={v}" for k, v in settings.items()]
        self.write(os.path.join(self.folder, "fakeserver.ini"), "\r\n".join(lines) + "\r\n")

    def run_helper(self, args, cwd, timeout=120):
        """Runs a Windows console helper; returns (exit code, output text)."""
        # Output goes to a file, not a pipe, so a process the helper happens to
        # start cannot keep us waiting for the end of its output.
        with tempfile.TemporaryFile(dir=self.root) as out:
            rc = subprocess.run(["wine", *args], cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.DEVNULL, timeout=timeout).returncode
            out.seek(0)
            return rc, out.read().decode("latin-1").replace("\r\n", "\n")

    def start_helper(self, *args):
        """Starts the driver in the background; read its output with helper_output."""
        out = tempfile.TemporaryFile(dir=self.root)
        p = subprocess.Popen(["wine", self.driver_exe, *args], cwd=self.root, env=self.env,
                             stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
        p.output_file = out
        self.processes.append(p)
        return p

    @staticmethod
    def helper_output_so_far(p):
        return output_so_far(p.output_file).strip()

    @staticmethod
    def helper_output(p, timeout=150):
        p.wait(timeout=timeout)
        p.output_file.seek(0)
        return p.output_file.read().decode("latin-1").replace("\r\n", "\n").strip()

    def driver(self, *args, timeout=120):
        rc, out = self.run_helper([self.driver_exe, *args], self.root, timeout)
        values = {}
        for line in out.splitlines():
            key, _, value = line.partition("=")
            values.setdefault(key, []).append(value)
        return rc, {k: v[0] if len(v) == 1 else v for k, v in values.items()}

    def wait_main_window(self, timeout=120):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            rc, info = self.driver("main")
            if rc == 0:
                return info
            time.sleep(0.3)
        raise Failure("the main window never appeared")

    def wait_exit(self, p, timeout=120):
        try:
            return p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout} s")

    def still_running(self, p):
        check(p.poll() is None, f"the program ended (exit code {p.poll()})")

    def wait_until(self, condition, timeout, what):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if condition():
                return
            time.sleep(0.2)
        raise Failure(f"timed out waiting for {what}")

    # ---- files ----
    def make_read_only(self, path):
        os.chmod(path, 0o444)
        # Root writes past permission bits (so does Wine run as root): make it immutable too.
        if os.geteuid() == 0 and subprocess.run(["chattr", "+i", path], stderr=subprocess.DEVNULL).returncode == 0:
            self.immutable.append(path)

    @staticmethod
    def write(path, text):
        with open(path, "wb") as f:
            f.write(text.encode("latin-1"))

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def data_path(self):
        return self.path("DATA", "RAW", "VLMRSERVER.DAT")

    def write_data(self, text):
        self.write(self.data_path(), text.replace("\n", "\r\n"))

    def data_bytes(self):
        try:
            with open(self.data_path(), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def data_keys(self):
        """{"SECTION/KEY": value} as the platform reads it (first occurrence wins)."""
        keys, section = {}, ""
        for raw in (self.data_bytes() or b"").decode("latin-1").splitlines():
            line = raw.strip()
            if line.startswith("[") and "]" in line:
                section = line[1:line.index("]")].upper()
            elif "=" in line and not line.startswith(";"):
                key, _, value = line.partition("=")
                keys.setdefault(f"{section}/{key.strip().upper()}", value.strip())
        return keys

    def log_bytes(self):
        try:
            with open(self.path("restartlog.txt"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def log_messages(self):
        """The messages of the log's lines, each checked for its stamp and CR LF."""
        messages = []
        data = self.log_bytes()
        check(data == b"" or data.endswith(b"\r\n"), f"log does not end in CR LF: {data[-40:]!r}")
        for line in data.split(b"\r\n")[:-1]:
            text = line.decode("latin-1")
            check(len(text) >= 21 and text[20] == " ", f"malformed log line {text!r}")
            datetime.datetime.strptime(text[:20], "%Y/%m/%d  %H:%M:%S")
            messages.append(text[21:])
        return messages

    def launch_records(self, kind):
        """The stand-in's records of one kind ("start" or "gone"), split at "|"."""
        try:
            with open(self.path("launches.txt"), "rb") as f:
                lines = f.read().decode("latin-1").split("\r\n")
        except FileNotFoundError:
            return []
        return [line.split("|")[1:] for line in lines if line.startswith(kind + "|")]

    def launches(self):
        """[(tick, command line, directory)] of every start of the stand-in."""
        return [(int(tick), command, directory) for tick, command, directory in self.launch_records("start")]

    def server_gone_ticks(self):
        return [int(tick) for tick, in self.launch_records("gone")]

    def server_exit_ticks(self):
        return [int(tick) for tick, in self.launch_records("exit")]

    def windows_folder(self):
        return "Z:" + self.folder.replace("/", "\\")


def today():
    return DAYS[datetime.datetime.now().weekday()]


def today_date(days_ago=0):
    return (datetime.date.today() - datetime.timedelta(days=days_ago)).strftime("%Y/%m/%d")


def not_today_nor_tomorrow():
    return DAYS[(datetime.datetime.now().weekday() + 3) % 7]


def waiting_data():
    """A close-down whose restart never comes during a test."""
    return (f"; written by the fax server\n[AUTOCLOSE]\nLASTCLOSE={not_today_nor_tomorrow()}\n"
            "LASTCLOSETIME=10:15\nRESTARTPERIOD=01:00\n")


def waiting_due():
    """The moment waiting_data's restart is due, as the backup monitor records it."""
    return today_date(days_ago=-3) + " 11:15"


def owed_record(w):
    """(RESTARTDUE, RESTARTDUEHWND, RESTARTDUEUTC) of the data file; None for a key that is not there."""
    keys = w.data_keys()
    return tuple(keys.get("AUTOCLOSE/" + key) for key in ("RESTARTDUE", "RESTARTDUEHWND", "RESTARTDUEUTC"))


NO_RECORD = (None, None, None)


def universal(due):
    """The local moment "YYYY/MM/DD HH:MM" in UTC, in the zone the program runs in when no TZ is set."""
    moment = datetime.datetime.strptime(due, "%Y/%m/%d %H:%M").astimezone(datetime.timezone.utc)
    return f"{moment:%Y/%m/%d %H:%M}"


def wait_for_record(w, due, hwnd="", utc=None):
    """Waits for the backup monitor to record the restart it owes; utc: its moment in UTC, where
    the program's zone is not the one of these scripts."""
    record = (due, hwnd, utc or universal(due))
    w.wait_until(lambda: owed_record(w) == record, 60, f"the record {record}")


def record_lines(w, due, hwnd=""):
    """The record as the program appends it to the end of its section, naming its writer."""
    return (f"RESTARTDUEHWND={hwnd}\r\nRESTARTDUEUTC={universal(due)}\r\nRESTARTDUEBY={this_user(w)}\r\n"
            f"RESTARTDUE={due}\r\n").encode("latin-1")


def dialog_controls(w, *args):
    """The status dialog's controls as the driver lists them, "id|class|text" each."""
    controls = w.driver("dialog", *args)[1].get("control", [])
    return controls if isinstance(controls, list) else [controls]


def status_line(w):
    """The status dialog's status line; "" while the dialog or its controls are not all there."""
    controls = dialog_controls(w)
    return controls[4] if len(controls) > 4 else ""


def check_full_path_launch(w, launch):
    _, command_line, directory = launch
    expected = w.windows_folder() + "\\FAXSERVER.EXE"
    check(expected.lower() in command_line.lower() and "FAXSERVER.EXE" in command_line,
          f"not a full-path launch of {expected}: {command_line!r}")
    check_equal(directory.lower(), w.windows_folder().lower(), "the server's current directory")


# A helper told to last until released stops only when the scenario says so, however slowly
# the machine runs: seconds are only its bound, past any scenario's time.
UNTIL_RELEASED = "900"


def release_file(w):
    """A name for the file whose coming ends one helper."""
    return f"release-{len(w.processes)}"


def hold_file(w, path, how="exclusive"):
    """Holds a file until release() says: with no sharing ("exclusive"), as a backup copying it
    may, without write sharing ("read"), or shared with every byte locked ("lock")."""
    name = release_file(w)
    holder = w.start_helper("hold", path, UNTIL_RELEASED, how, name)
    holder.release_path = os.path.join(w.root, name)
    w.wait_until(lambda: w.helper_output_so_far(holder) == "held=1" or holder.poll() is not None, 60,
                 "the file to be held")
    check_equal(w.helper_output_so_far(holder), "held=1", f"holding {path}")
    return holder


def release(w, helper):
    """Ends a helper that was to last until now, and checks that it did; returns what it said
    before its last line."""
    w.write(helper.release_path, "")
    said = w.helper_output(helper).splitlines()
    check_equal(said[-1:], ["released=1"], "the helper's end (it ran out before it was released)")
    return "\n".join(said[:-1])


# ---------------------------------------------------------------- start-up and main window

@scenario
def permanent_monitor_hidden(w):
    p = w.start_app("/P")
    info = w.wait_main_window()
    check_equal(info.get("visible"), "0", "main window visible")
    time.sleep(2)
    check_equal(w.driver("main")[1].get("visible_windows"), "0", "visible windows of the program")
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"]], "log")
    # The menu's commands have no effect.
    w.driver("post-main", "command", "104")
    w.driver("post-main", "command", "105")
    time.sleep(2)
    w.still_running(p)
    check_equal(w.driver("post-main", "close")[0], 0, "posting WM_CLOSE")
    check_equal(w.wait_exit(p), 0, "exit code")
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"], ON_REQUEST], "log after WM_CLOSE")


@scenario
def main_window_cancel_question(w):
    w.write_data(waiting_data())
    before = w.data_bytes()
    p = w.start_app("/b")
    w.wait_main_window()
    wait_for_record(w, waiting_due())
    # A non-zero notification code is the same command.
    w.driver("post-main", "command", "2", "1")
    rc, box = w.driver("question", "60")
    check_equal(rc, 0, "close question shown")
    check_equal(box.get("owner"), "main", "owner of the close question")
    check_equal(box.get("text"), QUESTION, "close question text")
    check_equal(box.get("button"), ["6|&Yes", "7|&No"], "buttons")
    w.driver("answer", "no")
    time.sleep(3)
    w.still_running(p)
    check_equal(w.driver("dialog")[1].get("visible"), "1", "status dialog after No")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"]], "log after No")

    w.driver("post-main", "command", "2")
    check_equal(w.driver("question", "60")[0], 0, "close question shown again")
    w.driver("answer", "yes")
    check_equal(w.wait_exit(p), 0, "exit code")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"],
                                   MANUALLY], "log")
    check_equal(w.data_bytes(), before, "data file (the record goes with the Yes)")


def spawn_exact(w, command_line):
    """Starts the program with exactly these command-line bytes (in the scenario folder)."""
    command_file = os.path.join(w.root, "command.txt")
    with open(command_file, "wb") as f:
        f.write(command_line)
    return w.start_helper("spawn", "Z:" + command_file.replace("/", "\\"), w.windows_folder(), "150")


@scenario
def argument_text_from_exact_command_lines(w):
    """The program's name, however written, is never searched for switches; what follows is."""
    w.write_data(waiting_data())
    # An unquoted path without blanks holding an upper-half letter (ü is 0xFC in code page
    # 1252) and a folder named Programme: only the /B after it counts.
    folder = w.path("B\u00fcrosoft", "Programme")
    os.makedirs(folder)
    shutil.copy(w.opts.exe, os.path.join(folder, "autostartup.exe"))
    windows_folder = w.windows_folder().encode("latin-1")
    lines = [windows_folder + b"\\B\xfcrosoft\\Programme\\autostartup.exe /B",
             b'"' + windows_folder + b'\\autostartup.exe"/B']
    expected = []
    for command_line in lines:
        spawner = spawn_exact(w, command_line)
        w.wait_main_window()
        expected += [STARTUP["/B"], SUPERVISION["/B"]]
        check_equal(w.log_messages(), expected, f"log for {command_line!r}")
        check_equal(w.driver("dialog", "60")[1].get("visible"), "1", "status dialog shown")
        w.driver("post-main", "close")
        check_equal(w.helper_output(spawner), "started=1\nexit=0", "spawned program's exit")
        expected.append(ON_REQUEST)


# ---------------------------------------------------------------- restart log

@scenario
def log_appends_after_last_byte(w):
    w.write(w.path("restartlog.txt"), "2001/01/01  00:00:00 older line\r\nhand-edited tail")
    p = w.start_app("/P")
    w.wait_main_window()
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")
    data = w.log_bytes().decode("latin-1")
    head = "2001/01/01  00:00:00 older line\r\nhand-edited tail"
    check(data.startswith(head), f"old content changed: {data[:60]!r}")
    rest = data[len(head):]
    lines = rest.split("\r\n")
    check_equal([line[21:] for line in lines], [STARTUP["/P"], SUPERVISION["/P"], ON_REQUEST, ""],
                "appended lines")
    check(rest[4] == "/" and rest[10:12] == "  ", f"the new line follows directly: {rest[:30]!r}")


@scenario
def log_held_by_another_process(w):
    """The log held open without write sharing: the lines of that time are dropped, nothing
    waits for the log, and the next line after its release is written."""
    w.write_data(waiting_data())
    holder = hold_file(w, w.windows_folder() + "\\restartlog.txt", "read")
    p = w.start_app("/B")
    w.wait_main_window()
    # The first tick has come: both start-up lines are behind it.
    w.wait_until(lambda: status_line(w).endswith("Waiting to restart Velmora at 11:15..."), 60,
                 "the restart time in the status line")
    w.still_running(p)
    check_equal(w.log_messages(), [], "lines written while the log was held")
    check_equal(release(w, holder), "held=1", "holding the log")
    w.driver("post-main", "command", "2")
    w.driver("answer", "yes", "60")
    check_equal(w.wait_exit(p), 0, "exit code")
    check_equal(w.log_messages(), [MANUALLY],
                "log after it was released")


@scenario
def log_locked_by_another_process(w):
    """A whole-file lock held elsewhere never stops the program; no line is torn."""
    w.write_data(waiting_data())
    old = "2001/01/01  00:00:00 older line\r\n"
    w.write(w.path("restartlog.txt"), old)
    holder = hold_file(w, w.windows_folder() + "\\restartlog.txt", "lock")
    p = w.start_app("/B")
    w.wait_main_window()

    def clock():
        controls = dialog_controls(w)
        return controls[8].split("|")[-1] if len(controls) > 8 else ""
    w.wait_until(lambda: clock() != "", 60, "the clock")
    first = clock()
    w.wait_until(lambda: clock() not in ("", first), 30, "the clock to move while the log is locked")
    w.still_running(p)
    check_equal(release(w, holder), "held=1", "locking the log")

    w.driver("post-main", "command", "2")
    w.driver("answer", "yes", "60")
    check_equal(w.wait_exit(p), 0, "exit code")
    data = w.log_bytes().decode("latin-1")
    check(data.startswith(old), f"earlier content changed: {data[:60]!r}")
    messages = w.log_messages()  # every line whole: stamp, message, CR LF
    check_equal(messages[-1], MANUALLY, "the last line")
    check_equal(messages[0], "older line", "the first line")
    for m in messages[1:-1]:
        check(m in (STARTUP["/B"], SUPERVISION["/B"]), f"unexpected line {m!r}")


# ---------------------------------------------------------------- status dialog

EXPECTED_CONTROLS = [
    ("2", "Button", 0x50010000, "&Cancel"),
    ("-1", "Static", 0x50020000, "These may otherwise cause problems as Velmora performs various tasks "
     "regularly, and some require that it can access its own databases."),
    ("-1", "Static", 0x50020000, "The configuration for this feature is found under the File Menu in "
     "Velmora itself."),
    ("-1", "Static", 0x50020000, "When an automated close down occurs by the use of this feature, this "
     "program is started automatically, and it will restart Velmora after the period of time you have "
     "specified in the auto close down configuration."),
    ("1001", "Static", 0x50020201, None),
    ("-1", "Static", 0x50020000, "Velmora offers the ability to close itself down completely "
     "automatically to allow such processes as disk backups to take place."),
    ("3", "Button", 0x50010000, "&Restart Velmora now"),
    ("1002", "Static", 0x50020201, None),
    ("1003", "Static", 0x50020201, None),
]


def check_dialog(w):
    rc, info = w.driver("dialog", "60")
    check_equal(rc, 0, "status dialog found")
    check_equal(info.get("visible"), "1", "dialog visible")
    check(info["rect"].startswith("0,0,"), f"dialog not at 0,0: {info['rect']}")
    check_equal(info.get("topmost"), "1", "dialog topmost")
    check_equal(info.get("owner_is_main"), "1", "dialog owned by the main window")
    check_equal(info.get("parent_is_main"), "0", "dialog is no child window")
    # WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX with the DS_ styles of the template.
    style = int(info["style"], 16) & ~0x14000000  # less WS_VISIBLE and WS_CLIPSIBLINGS
    check_equal(hex(style), hex(0x80CA02C6), "dialog style")
    controls = [c.split("|") for c in info["control"]]
    check_equal(len(controls), 9, "number of controls")
    for (cid, cls, style, ex, text), (eid, ecls, estyle, etext) in zip(controls, EXPECTED_CONTROLS):
        check_equal((cid, cls), (eid, ecls), "control id and class")
        check_equal(int(style, 16), estyle, f"style of control {cid}")
        if etext is not None:
            check_equal(text, etext, f"text of control {cid}")
    check_equal(int(controls[4][3], 16) & 0x20000, 0x20000, "static edge on the status line")
    check_equal(int(controls[8][3], 16) & 0x1, 0x1, "modal frame on the clock")


@scenario
def backup_monitor_dialog(w):
    w.write_data(waiting_data())
    watcher = w.start_helper("first-status", "120")
    time.sleep(1)
    p = w.start_app("/B")
    first = w.helper_output(watcher)
    check_equal(first, "status=Checking Velmora for restart action...", "first status text")
    check_dialog(w)
    w.wait_until(lambda: status_line(w).endswith(
        "Waiting to restart Velmora at 11:15..."), 60, "the restart time in the status line")
    controls = w.driver("dialog")[1]["control"]
    check(controls[7].endswith("|Velmora was closed down at 10:15..."), f"close-down line {controls[7]}")
    clock = controls[8].split("|")[-1]
    check(len(clock) == 8 and clock[2] == ":" and clock[5] == ":", f"clock text {clock!r}")
    w.still_running(p)
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")


@scenario
def dialog_cancel(w):
    """The status dialog's Cancel (or its close box) asks; No goes on, Yes closes the program
    with the line and event of a manual close-down and gives the owed restart up."""
    w.write_data(waiting_data())
    before = w.data_bytes()
    p = w.start_app("/B", events=True)
    w.driver("dialog", "60")
    wait_for_record(w, waiting_due())
    # The caption's close box asks the same question.
    w.driver("close-box")
    rc, box = w.driver("question", "60")
    check_equal(rc, 0, "close question shown")
    check_equal((box.get("owner"), box.get("text")), ("dialog", QUESTION), "close question")
    w.driver("answer", "no")
    time.sleep(3)
    w.still_running(p)
    check_equal(w.driver("dialog")[1].get("visible"), "1", "dialog after No")

    w.driver("click", "2")
    w.driver("answer", "yes", "60")
    check_equal(w.wait_exit(p), 0, "exit code")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], MANUALLY], "log")
    w.check_events_follow_the_log(p)
    check_equal(w.data_bytes(), before, "data file (the record goes with the Yes)")


@scenario
def restart_now_without_server(w):
    w.write_data(waiting_data())
    p = w.start_app("/B", events=True)
    w.driver("dialog", "60")
    wait_for_record(w, waiting_due())
    w.driver("click", "3")
    check_equal(w.wait_exit(p), 2, "exit code")
    check_equal(w.data_keys().get("RACS/AUTOSTARTOCCURED"), "1", "AUTOSTARTOCCURED")
    check_equal(owed_record(w), NO_RECORD, "the record after Restart now")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch record")
    check_full_path_launch(w, w.launches()[0])
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], RESTART_ON_REQUEST], "log")
    w.check_events_follow_the_log(p)
    w.driver("server-up", "60")
    time.sleep(2)
    check_equal(len(w.launches()), 1, "launches")


def windows_data_path(w):
    return w.windows_folder() + "\\DATA\\RAW\\VLMRSERVER.DAT"


def press_restart_now_and_see_it_wait(w, p):
    """Presses Restart now and returns once the program waits for the old server to go, with
    the tick at which the driver saw the wait begun: the program has marked the data file, which
    it does just before the wait, and its status dialog's clock, which every tick sets, stands
    still for two seconds after that, since no tick comes inside the wait; nothing is launched
    and the program runs on meanwhile."""
    check_equal(w.data_keys().get("RACS/AUTOSTARTOCCURED"), None, "AUTOSTARTOCCURED before Restart now")
    rc, seen = w.driver("click-then-clock", "3", windows_data_path(w), "60", "2")
    check_equal(rc, 0, "the mark of Restart now in the data file")
    check_equal(seen.get("changed"), "0", f"the clock after the mark (it moved after {seen.get('still_ms')} ms)")
    w.still_running(p)
    check_equal(len(w.launches()), 1, "starts of the server while the program waits (only the old one)")
    return int(seen["marked_tick"])


@scenario
def restart_now_waits_for_closing_server(w):
    """Restart now while the server's window is there: the program waits, and starts the
    server once that window has gone."""
    w.write_data(waiting_data())
    w.start_server()
    p = w.start_app("/B")
    w.driver("dialog", "60")
    press_restart_now_and_see_it_wait(w, p)
    check_equal(w.driver("close-server")[0], 0, "closing the stand-in while the program waits")
    check_equal(w.wait_exit(p), 2, "exit code")
    w.wait_until(lambda: len(w.launches()) == 2, 60, "the second launch")
    gone = w.server_gone_ticks()
    check(gone, "the first server never went")
    check(w.launches()[1][0] >= gone[0], "the launch came before the server had gone")
    check_full_path_launch(w, w.launches()[1])


@scenario
def restart_now_server_stays(w):
    """Restart now while the server stays: the program waits about 10 s for it to go, then
    launches nothing and supervises on. No tick comes inside the wait, so the status dialog's
    clock stands still from the program's mark in the data file, made just before the wait,
    until the ticks come again after it."""
    w.write_data(waiting_data())
    w.start_server()
    p = w.start_app("/B")
    w.driver("dialog", "60")
    check_equal(w.data_keys().get("RACS/AUTOSTARTOCCURED"), None, "AUTOSTARTOCCURED before Restart now")
    rc, seen = w.driver("click-then-clock", "3", windows_data_path(w), "60", "120")
    check_equal((rc, seen.get("changed")), (0, "1"), "the mark, then the clock going again after the wait")
    still = int(seen["still_ms"])
    print(f"   the clock stood still for {still} ms after the mark", flush=True)
    check(still >= 9500, f"the clock moved {still} ms after the mark, before the wait for the server ended")
    w.still_running(p)
    check_equal(len(w.launches()), 1, "launches (only the running server)")
    check_equal(w.data_keys().get("RACS/AUTOSTARTOCCURED"), "1", "AUTOSTARTOCCURED")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"]], "log (no restart on request)")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")


# ---------------------------------------------------------------- data file

def data_check(w, *args):
    rc, out = w.run_helper([os.path.join(w.root, "data_file_check.exe"), *args], w.folder)
    check_equal(rc, 0, f"data_file_check {args}")
    return out.splitlines()


@scenario
def data_file_accessors(w):
    shutil.copy(w.opts.data_check, os.path.join(w.root, "data_file_check.exe"))
    os.remove(w.data_path()) if os.path.exists(w.data_path()) else None
    check_equal(data_check(w, "read"), [
        "FAXSERVERMAIN/VALIDCLOSEDOWN=0", "AUTOCLOSE/LASTCLOSE=NONE", "AUTOCLOSE/LASTCLOSETIME=NONE",
        "AUTOCLOSE/RESTARTPERIOD=NONE", "AUTOCLOSE/LASTSTART=NONE", "AUTOCLOSE/LASTSTARTDATE=NONE",
        "shown AUTOCLOSE/LASTCLOSETIME=",
        "SERVER/HWND=0"], "reads without a data file")

    original = ("; the fax server's own settings\n[FAXSERVERMAIN]\nVALIDCLOSEDOWN=3\nOTHER=kept\n"
                "[AUTOCLOSE]\nLASTCLOSE=SUNDAY\nLASTCLOSETIME=22:30\nRESTARTPERIOD=" + "9" * 80 + "\n"
                "[SERVER]\nHWND= 42abc\n")
    w.write_data(original)
    check_equal(data_check(w, "read"), [
        "FAXSERVERMAIN/VALIDCLOSEDOWN=3", "AUTOCLOSE/LASTCLOSE=SUND", "AUTOCLOSE/LASTCLOSETIME=22:30",
        "AUTOCLOSE/RESTARTPERIOD=" + "9" * 63, "AUTOCLOSE/LASTSTART=NONE", "AUTOCLOSE/LASTSTARTDATE=NONE",
        "shown AUTOCLOSE/LASTCLOSETIME=22:30", "SERVER/HWND=42abc"], "reads")  # blanks around values are dropped

    data_check(w, "write", "RACS", "AUTOSTARTOCCURED", "1")
    data_check(w, "write", "AUTOCLOSE", "LASTSTART", "MON")
    text = w.data_bytes().decode("latin-1")
    for line in original.splitlines():
        check(line.replace(" 42abc", "42abc") in text or line in text, f"line lost: {line!r}\n{text}")
    keys = w.data_keys()
    check_equal((keys.get("RACS/AUTOSTARTOCCURED"), keys.get("AUTOCLOSE/LASTSTART")), ("1", "MON"),
                "written keys")


# ---------------------------------------------------------------- auto start and crash watch

@scenario
def auto_start_launches_by_bare_name(w):
    w.configure_server(delay_ms=3000)
    watcher = w.start_helper("first-status", "120")
    time.sleep(1)
    p = w.start_app()
    first = w.helper_output(watcher)
    check_equal(first, "status=Starting Velmora Server...", "first status text")
    check_dialog(w)
    check_equal(w.wait_exit(p), 1, "exit code")
    check_equal(w.log_messages(), [STARTUP[""], SUPERVISION[""],
                                   "Autostart HAS started fax server successfully...",
                                   "Autostart is now closing down..."], "log")
    launches = w.launches()
    check_equal(len(launches), 1, "launches")
    check("faxserver.exe" in launches[0][1] and "FAXSERVER.EXE" not in launches[0][1],
          f"not the bare-name launch: {launches[0][1]!r}")


@scenario
def auto_start_with_server_running_and_no_close_time(w):
    w.start_server()
    # Started by a path holding "\\P": the program's own path is no argument.
    os.makedirs(w.path("Program"))
    shutil.copy(w.opts.exe, w.path("Program", "autostartup.exe"))
    p = w.start_app(exe=w.windows_folder() + "\\Program\\autostartup.exe", events=True)
    check_equal(w.wait_exit(p), 0, "exit code")
    check_equal(w.log_messages(), [STARTUP[""], SUPERVISION[""], "No close time specified - ABORTING..."],
                "log")
    w.check_events_follow_the_log(p)
    check_equal(len(w.launches()), 1, "launches (only the running server)")


def crash_watch(w, expect_restart, registry=None, data="; the fax server's data file\n"):
    w.write_data(data)
    if registry is not None:
        check_equal(w.driver("registry", *registry)[0], 0, "writing the registry")
    p = w.start_app("/P", events=True)
    began = time.monotonic()
    w.wait_main_window()
    restart_lines = ["Autostart has identified improper fax server closedown...",
                     "Autostart is restarting fax server system...",
                     "Autostart HAS restarted fax server successfully..."]
    if expect_restart:
        w.wait_until(lambda: len(w.log_messages()) >= 5, 120, "the restart lines")
        check(time.monotonic() - began >= 14, "restarted before the first crash check")
        check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"]] + restart_lines, "log")
        check_equal(w.data_keys().get("SAFETYSTART/RESTARTED"), "1", "RESTARTED")
        check_equal(len(w.launches()), 1, "launches")
        check_full_path_launch(w, w.launches()[0])
    else:
        before = w.data_bytes()
        time.sleep(22)
        check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"]], "log")
        check_equal(w.launches(), [], "launches")
        check_equal(w.data_bytes(), before, "data file")
    w.still_running(p)
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")
    w.check_events_follow_the_log(p)


@scenario
def crash_restart_from_registry_handle(w):
    # Two bytes of binary data: any type of up to four bytes is a handle.
    crash_watch(w, True, registry=("binary", "34", "12"))


@scenario
def crash_restart_from_data_file_handle(w):
    crash_watch(w, True, data="[SERVER]\nHWND=5555\n[FAXSERVERMAIN]\nVALIDCLOSEDOWN=0\n")


@scenario
def no_crash_restart_after_valid_close_down(w):
    crash_watch(w, False, registry=("dword", "4242"), data="[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n")


@scenario
def no_crash_restart_without_published_handle(w):
    crash_watch(w, False)


@scenario
def no_crash_restart_with_registry_handle_zero(w):
    crash_watch(w, False, registry=("dword", "0"), data="[SERVER]\nHWND=42\n")


# ---------------------------------------------------------------- scheduled restart

def due_today_data():
    return (f"; written by the fax server\n[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n[AUTOCLOSE]\n"
            f"LASTCLOSE={today()}\nLASTCLOSETIME=00:00\nRESTARTPERIOD=00:00\nKEEP=this\n"
            f"; another comment\n[OTHER]\nA=b\n")


@scenario
def scheduled_restart(w):
    w.write_data(due_today_data())
    original = w.data_bytes().decode("latin-1")
    p = w.start_app("/B")
    began = time.monotonic()
    w.wait_until(lambda: status_line(w).endswith(
        "|Waiting to restart Velmora at 00:00..."), 60, "the restart time in the status line")
    check(w.driver("dialog")[1]["control"][7].endswith("|Velmora was closed down at 00:00..."),
          "the close-down line")
    check_equal(w.wait_exit(p), 1, "exit code")
    check(time.monotonic() - began >= 9, "restarted before the warm-up had passed")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"],
                                   "Autostart is restarting fax server system after specified delay period...",
                                   "Autostart is now closing down..."], "log")
    keys = w.data_keys()
    check_equal(keys.get("AUTOCLOSE/LASTSTART"), today(), "LASTSTART")
    check_equal(keys.get("AUTOCLOSE/LASTSTARTDATE"), today_date(), "LASTSTARTDATE")
    check_equal(keys.get("RACS/AUTOSTARTOCCURED"), "1", "AUTOSTARTOCCURED")
    check_equal(owed_record(w), NO_RECORD, "the record after the launch")
    started = keys.get("AUTOCLOSE/STARTUPDONE", "")
    datetime.datetime.strptime(started, "%H:%M:%S")
    text = w.data_bytes().decode("latin-1")
    for line in original.splitlines():
        check(line in text, f"line lost from the data file: {line!r}")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch record")
    check_full_path_launch(w, w.launches()[0])


@scenario
def last_start_holds_back_on_its_date_only(w):
    """A restart made today on these keys holds a second one back; one made on the same weekday
    a week ago does not."""
    def data(date):
        return due_today_data().replace("[AUTOCLOSE]\n", f"[AUTOCLOSE]\nLASTSTART={today()}\nLASTSTARTDATE={date}\n")

    w.write_data(data(today_date()))
    before = w.data_bytes()
    p = w.start_app("/B")
    w.wait_until(lambda: status_line(w).endswith("|Waiting to restart Velmora at 00:00..."), 60,
                 "the restart time in the status line")
    time.sleep(15)  # well past the warm-up, with the restart time long past
    w.still_running(p)
    check_equal(w.launches(), [], "launches on the day of the last restart")
    check_equal(w.data_bytes(), before, "data file")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")

    w.write_data(data(today_date(days_ago=7)))
    p = w.start_app("/B")
    check_equal(w.wait_exit(p), 1, "exit code a week after the last restart")
    check_equal(w.data_keys().get("AUTOCLOSE/LASTSTARTDATE"), today_date(), "LASTSTARTDATE")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch record")


@scenario
def scheduled_restart_with_server_running(w):
    w.write_data(due_today_data())
    before = w.data_bytes()
    w.start_server()
    p = w.start_app("/B")
    check_equal(w.wait_exit(p), 0, "exit code")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"]], "log")
    check_equal(w.data_bytes(), before, "data file")
    check_equal(len(w.launches()), 1, "launches (only the running server)")


@scenario
def backup_monitor_without_data_file(w):
    p = w.start_app("/B")
    check_equal(w.wait_exit(p), 0, "exit code")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], "No close time specified - ABORTING..."],
                "log")
    check_equal(w.launches(), [], "launches")


# ---------------------------------------------------------------- one instance per role, session end

ALREADY = "Autostart is already running - this copy is closing down..."
WITH_WINDOWS = "Autostart is closing down with Windows..."


def watch_running_server(w):
    """A crash watch over a running stand-in that published its handle."""
    check_equal(w.driver("registry", "dword", "4242")[0], 0, "writing the registry")
    w.start_server()
    p = w.start_app("/P")
    w.wait_main_window()
    w.wait_until(lambda: len(w.log_messages()) >= 2, 60, "the crash watch's start-up lines")
    return p


NOT_RESPONDING = "Autostart finds the fax server not responding..."
RESPONDING_AGAIN = "Autostart finds the fax server responding again..."


@scenario
def hung_server_is_told_and_left_be(w):
    """A server whose window thread stops taking messages: the crash watch writes one line and a
    warning once it has answered nothing for two minutes, one line and an information event once
    it answers again, and neither ends nor restarts it. Its own window answers throughout."""
    check_equal(w.driver("registry", "dword", "4242")[0], 0, "writing the registry")
    w.start_server(hang_on_flag=1)
    p = w.start_app("/P", events=True)
    w.wait_main_window()
    w.wait_until(lambda: len(w.log_messages()) >= 2, 60, "the crash watch's start-up lines")
    # Pinged from once its loop runs: making its windows at start-up is no tick.
    check_equal(w.driver("responsive", "60")[0], 0, "the program's windows answering")
    pinger = w.start_helper("ping-main", "900")
    flag = w.path("hang.flag")
    w.write(flag, "")
    flagged = time.monotonic()
    w.wait_until(lambda: w.launch_records("hung"), 60, "the stand-in to hang")
    w.wait_until(lambda: NOT_RESPONDING in w.log_messages(), 400, "the not-responding line")
    told = time.monotonic() - flagged
    check(told >= 120, f"told {told:.0f} s after the hang began, before two minutes of looks")
    print(f"   not responding told {told:.0f} s after the hang began", flush=True)
    time.sleep(20)
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"], NOT_RESPONDING], "log while hung")
    os.remove(flag)
    w.wait_until(lambda: w.launch_records("answering"), 60, "the stand-in to answer again")
    w.wait_until(lambda: RESPONDING_AGAIN in w.log_messages(), 120, "the responding-again line")
    w.write(os.path.join(w.root, "stop-ping"), "")
    said = w.helper_output(pinger).splitlines()
    pings = {k: v for k, _, v in (line.partition("=") for line in said) if k != "unanswered_at"}
    misses = [int(line.partition("=")[2]) for line in said if line.startswith("unanswered_at=")]
    print(f"   main window: {pings}, unanswered at {[round(t / 1000, 1) for t in misses]} s of pinging",
          flush=True)
    pinged = int(pings["pings"])
    check(pinged >= 100, f"too few pings to tell: {pings}")
    # A look that waited on the hung server would leave a ping unanswered at every look (each
    # tick while in doubt); a loaded machine stalls Wine now and then on its own, so one in a
    # hundred may go.
    check(len(misses) <= pinged // 100, f"the main window left {len(misses)} of {pinged} pings unanswered within 1 s")
    check_equal(len(w.launches()), 1, "starts of the server (ours only)")
    check_equal(w.server_gone_ticks(), [], "the stand-in's window closing")
    w.still_running(p)
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"], NOT_RESPONDING, RESPONDING_AGAIN,
                                   ON_REQUEST], "log")
    w.check_events_follow_the_log(p)


@scenario
def second_crash_watch_shows_the_first(w):
    p = watch_running_server(w)
    check_equal(w.driver("dialog")[1].get("visible"), "0", "the crash watch's dialog before")
    second = w.start_app("/P")
    check_equal(w.wait_exit(second, 60), 0, "exit code of the second copy")
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"], STARTUP["/P"], ALREADY], "log")
    w.wait_until(lambda: w.driver("dialog")[1].get("visible") == "1", 30, "the first copy's dialog to show")
    w.still_running(p)
    # The server dies without its mark: exactly one full-path launch follows.
    check_equal(w.driver("close-server")[0], 0, "closing the stand-in")
    w.wait_until(lambda: len(w.launches()) >= 2, 90, "the crash restart")
    time.sleep(3)
    check_equal(len(w.launches()), 2, "starts of the server (ours, then one restart)")
    check_full_path_launch(w, w.launches()[1])
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code of the first copy")


@scenario
def second_backup_monitor_leaves_the_first(w):
    w.write_data(waiting_data())
    p = w.start_app("/B")
    w.driver("dialog", "60")
    w.wait_until(lambda: len(w.log_messages()) >= 2, 60, "the first copy's start-up lines")
    wait_for_record(w, waiting_due())
    before = w.data_bytes()
    second = w.start_app("/B")
    check_equal(w.wait_exit(second, 60), 0, "exit code of the second copy")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], STARTUP["/B"], ALREADY], "log")
    time.sleep(2)
    w.still_running(p)
    check_equal(w.launches(), [], "launches")
    check_equal(w.data_bytes(), before, "data file")
    # A backup monitor beside a crash watch runs as before: they are different roles.
    watcher = w.start_app("/P")
    w.wait_until(lambda: len(w.log_messages()) >= 6, 60, "the crash watch's start-up lines")
    check_equal(w.log_messages()[4:], [STARTUP["/P"], SUPERVISION["/P"]], "the crash watch's lines")
    w.still_running(watcher)
    w.still_running(p)
    check_equal(w.driver("close-all")[1].get("closed"), "2", "instances closed")
    check_equal(w.wait_exit(p), 0, "exit code of the backup monitor")
    check_equal(w.wait_exit(watcher), 0, "exit code of the crash watch")


@scenario
def taskkill_ends_both_roles_on_request(w):
    """taskkill /im autostartup.exe, without /F, ends a backup monitor (its dialog shown) and a
    crash watch (hidden) alike: exit code 0, nobody answering, one line and its event each, no
    launch; the record of the owed restart goes, as with any operator's word.

    taskkill closes the status dialog as well as the main window, so the close question may
    show for a moment before the main window's close ends the program: whether a watcher
    catches it is a race, and nobody answers it here."""
    w.write_data(waiting_data())
    before = w.data_bytes()
    backup = w.start_app("/B", events=True)
    w.driver("dialog", "60")
    watch = w.start_app("/P", events=True)
    w.wait_until(lambda: len(w.log_messages()) >= 4, 60, "both copies' start-up lines")
    wait_for_record(w, waiting_due())
    lines = w.log_messages()
    rc, out = w.run_helper(["taskkill", "/im", "autostartup.exe"], w.folder)
    print(f"   taskkill: {out.strip()} ({rc})", flush=True)
    check_equal(rc, 0, "taskkill's exit code")
    check_equal(w.wait_exit(backup, 60), 0, "exit code of the backup monitor")
    check_equal(w.wait_exit(watch, 60), 0, "exit code of the crash watch")
    check_equal(w.log_messages(), lines + [ON_REQUEST, ON_REQUEST], "log")
    for p in (backup, watch):
        check_equal(w.reported_events(p)[-1], ("information", 1025, ON_REQUEST), "the last event")
    check_equal(w.data_bytes(), before, "data file")
    check_equal(w.launches(), [], "launches")


def end_session(w, bound_ms=2000):
    """Sends WM_ENDSESSION TRUE; the answer must come at once (Windows waits about 5 s)."""
    rc, answer = w.driver("end-session", "end")
    check_equal(rc, 0, "sending WM_ENDSESSION")
    answered = int(answer["answered_ms"])
    print(f"   WM_ENDSESSION answered in {answered} ms", flush=True)
    check(answered < bound_ms, f"WM_ENDSESSION answered after {answered} ms")


@scenario
def session_end_closes_down(w):
    p = watch_running_server(w)
    began = time.monotonic()
    rc, answer = w.driver("end-session", "query")
    check_equal((rc, answer.get("result")), (0, "1"), "answer to WM_QUERYENDSESSION")
    # The server goes while the session ends, and a crash check comes due (tick 16).
    check_equal(w.driver("close-server")[0], 0, "closing the stand-in")
    time.sleep(max(0.0, 24 - (time.monotonic() - began)))
    w.still_running(p)
    end_session(w)  # the dialog hidden
    check_equal(w.wait_exit(p, 60), 0, "exit code")
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"], WITH_WINDOWS], "log")
    check_equal(len(w.launches()), 1, "starts of the server (only ours)")


@scenario
def session_end_answered_at_once(w):
    """The answer to WM_ENDSESSION never waits for windows to go: dialog shown, question open.
    The record of the owed restart stays for the next log-on."""
    w.write_data(waiting_data())
    before = w.data_bytes()
    for question_open in (False, True):
        p = w.start_app("/B")
        w.driver("dialog", "60")
        wait_for_record(w, waiting_due())
        if question_open:
            w.driver("click", "2")
            check_equal(w.driver("question", "60")[0], 0, "close question shown")
        check_equal(w.driver("end-session", "query")[1].get("result"), "1", "answer to the query")
        end_session(w)
        check_equal(w.wait_exit(p, 60), 0, "exit code")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], WITH_WINDOWS] * 2, "log")
    check_equal(w.data_bytes(), before + record_lines(w, waiting_due()), "data file (the record left)")
    check_equal(w.launches(), [], "launches")


@scenario
def show_request_reaches_its_role_only(w):
    """A second backup monitor brings the first to the front; the crash watch stays hidden."""
    w.write_data(waiting_data())
    watcher = w.start_app("/P")
    w.wait_until(lambda: len(w.log_messages()) >= 2, 60, "the crash watch's start-up lines")
    monitor = w.start_app("/B")
    w.wait_until(lambda: len(w.log_messages()) >= 4, 60, "the backup monitor's start-up lines")

    def dialogs():
        """{process: (visible, iconic, foreground)} of every status dialog."""
        found = w.driver("dialogs")[1].get("dialog", [])
        found = [found] if isinstance(found, str) else found
        return {d.split("|")[0]: tuple(d.split("|")[1:]) for d in found}
    w.wait_until(lambda: len(dialogs()) == 2, 60, "both status dialogs")
    hidden = [pid for pid, state in dialogs().items() if state[0] == "0"]
    shown = [pid for pid, state in dialogs().items() if state[0] == "1"]
    check_equal((len(hidden), len(shown)), (1, 1), "hidden and shown dialogs")
    check_equal(w.driver("minimize")[0], 0, "minimising the backup monitor's dialog")
    w.wait_until(lambda: dialogs()[shown[0]][1] == "1", 30, "the dialog to be minimised")

    second = w.start_app("/B")
    check_equal(w.wait_exit(second, 60), 0, "exit code of the second copy")
    w.wait_until(lambda: dialogs()[shown[0]] == ("1", "0", "1"), 30,
                 "the backup monitor's dialog restored and in front")
    time.sleep(2)
    check_equal(dialogs()[hidden[0]][0], "0", "the crash watch's dialog")
    check_equal(w.log_messages()[4:], [STARTUP["/B"], ALREADY], "the second copy's lines")
    check_equal(w.driver("close-all")[1].get("closed"), "2", "instances closed")
    check_equal(w.wait_exit(monitor), 0, "exit code of the backup monitor")
    check_equal(w.wait_exit(watcher), 0, "exit code of the crash watch")


@scenario
def session_end_cancelled_then_crash_restart(w):
    p = watch_running_server(w)
    began = time.monotonic()
    rc, answer = w.driver("end-session", "query")
    check_equal((rc, answer.get("result")), (0, "1"), "answer to WM_QUERYENDSESSION")
    check_equal(w.driver("close-server")[0], 0, "closing the stand-in")
    # Past the first crash check (tick 16) and some more: nothing is started.
    time.sleep(max(0.0, 24 - (time.monotonic() - began)))
    check_equal(len(w.launches()), 1, "starts while the session was ending")
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"]], "log while the session was ending")
    w.still_running(p)
    check_equal(w.driver("end-session", "cancel")[0], 0, "sending WM_ENDSESSION FALSE")
    w.wait_until(lambda: len(w.launches()) >= 2, 60, "the crash restart after the session went on")
    check_full_path_launch(w, w.launches()[1])
    w.wait_until(lambda: len(w.log_messages()) >= 4, 60, "the restart lines")
    check_equal(w.log_messages()[2:4], ["Autostart has identified improper fax server closedown...",
                                        "Autostart is restarting fax server system..."], "restart lines")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")


# ---------------------------------------------------------------- robustness

@scenario
def concurrent_log_appends(w):
    """Two writers and an instance of each role append to one log at once: no line lost or torn."""
    writer = os.path.join(w.root, "log_writer.exe")
    shutil.copy(w.opts.log_writer, writer)
    w.write_data(waiting_data())
    w.write(w.path("restartlog.txt"), "2001/01/01  00:00:00 older line\r\n")
    first = "writer one " + "1" * 300
    second = "writer two " + "2" * 300
    writers = [subprocess.Popen(["wine", writer, "1500", text], cwd=w.folder, env=w.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
               for text in (first, second)]
    w.processes.extend(writers)
    instances = [w.start_app(switch) for switch in ("/P", "/B")]
    for p in writers:
        check_equal(p.wait(timeout=300), 0, "log writer exit code")
    w.wait_until(lambda: len(w.log_messages()) >= 3005, 120, "every instance's start-up lines")
    time.sleep(2)
    check_equal(w.driver("close-all")[0], 0, "closing the instances")
    for p in instances:
        check_equal(w.wait_exit(p), 0, "exit code of an instance")
    messages = w.log_messages()  # checks every line's stamp and CR LF
    check_equal(messages[0], "older line", "the old line")
    counts = {m: messages.count(m) for m in set(messages)}
    check_equal(counts, {"older line": 1, first: 1500, second: 1500, STARTUP["/P"]: 1,
                         SUPERVISION["/P"]: 1, STARTUP["/B"]: 1, SUPERVISION["/B"]: 1, ON_REQUEST: 2},
                "lines by message")


@scenario
def first_moment_of_a_local_time_on_the_platform(w):
    """The first moment of a local time on the absolute clock, worked out over the platform's
    own conversions in a zone with summer time: the platform's answer where the clocks do not
    change, the first pass of a repeated time, the jump for a skipped one."""
    checker = os.path.join(w.root, "clock_check.exe")
    shutil.copy(w.opts.clock_check, checker)
    # Summer time from the last Sunday of March 02:00 to the last Sunday of October 03:00.
    w.env["TZ"] = "XST-1XDT-2,M3.5.0/2,M10.5.0/3"
    rc, out = w.run_helper([checker], w.root)
    print(out, end="", flush=True)
    check_equal(rc, 0, "clock_check exit code (a FAIL line above names the case)")
    check("ok   the repeated hour: its first pass: 2026/10/25 00:30" in out, "the clock's cases did not all run")


@scenario
def formatter_and_log_line_limits(w):
    """The formatter on the Windows C library, and log lines of the limit lengths."""
    checker = os.path.join(w.root, "format_check.exe")
    shutil.copy(w.opts.format_check, checker)
    rc, out = w.run_helper([checker], w.root)
    print(out, end="", flush=True)
    check_equal(rc, 0, "format_check exit code (a FAIL line above names the case)")
    check("ok   log line, 5000 characters cut to 1000" in out, "the formatter's cases did not all run")

    writer = os.path.join(w.root, "log_writer.exe")
    shutil.copy(w.opts.log_writer, writer)
    for length in (0, 1000, 1500):
        rc, _ = w.run_helper([writer, "1", "m" * length], w.folder)
        check_equal(rc, 0, f"log_writer exit code ({length} characters)")
    lines = w.log_bytes().split(b"\r\n")
    check_equal(lines[-1], b"", "the log ends in CR LF")
    check_equal([len(line) + 2 for line in lines[:-1]], [23, 1023, 1023], "line lengths with CR LF")
    check_equal(w.log_messages(), ["", "m" * 1000, "m" * 1000], "messages (the longest cut to 1000)")


@scenario
def read_only_log(w):
    w.write(w.path("restartlog.txt"), "2001/01/01  00:00:00 older line\r\n")
    w.make_read_only(w.path("restartlog.txt"))
    w.write_data(waiting_data())
    p = w.start_app("/B")
    w.wait_until(lambda: status_line(w).endswith(
        "Waiting to restart Velmora at 11:15..."), 60, "the restart time in the status line")
    w.still_running(p)
    check_equal(w.log_bytes(), b"2001/01/01  00:00:00 older line\r\n", "read-only log")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")


def crash_watch_with_data_file_held(w, data):
    """Starts the crash watch with the data file held with no sharing, and checks that no launch
    came in its first 24 ticks; then releases the file. Crash checks fall due on tick 16 and on
    every tick after it while the file is held."""
    w.write_data(data)
    holder = hold_file(w, w.windows_folder() + "\\DATA\\RAW\\VLMRSERVER.DAT")
    p = w.start_app("/P")
    w.wait_main_window()
    rc, ticks = w.driver("clock-ticks", "24", "240")
    check_equal((rc, ticks.get("changes")), (0, "24"), "ticks of the crash watch while the data file was held")
    check_equal(w.launches(), [], "launches while the data file was held")
    w.still_running(p)
    check_equal(release(w, holder), "held=1", "holding the data file")
    return p


@scenario
def locked_data_file(w):
    """An improper close-down found while the data file is held: the restart waits for the file.
    The handle comes from the registry, so a held file read as defaults (no close-down mark)
    would look like a crash at once."""
    check_equal(w.driver("registry", "dword", "4242")[0], 0, "writing the registry")
    p = crash_watch_with_data_file_held(w, "[FAXSERVERMAIN]\nVALIDCLOSEDOWN=0\n")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the crash restart once the file was free")
    check_equal(w.data_keys().get("SAFETYSTART/RESTARTED"), "1", "RESTARTED")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")


RESTARTING = "Autostart is restarting fax server system after specified delay period..."
UNWRITABLE = "Autostart cannot write the fax server data file - retrying..."
CLOSING = "Autostart is now closing down..."
NOT_STARTED = "Autostart could not start the fax server - retrying..."
NOW_NOT_STARTED = "Autostart could not start the fax server..."


@scenario
def busy_data_file_no_crash_restart(w):
    """A properly closed-down server's data file held by a backup: no restart, then or after."""
    check_equal(w.driver("registry", "dword", "4242")[0], 0, "writing the registry")
    p = crash_watch_with_data_file_held(w, "[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n")
    # The check reads the file again on the next tick.
    check_equal(w.driver("clock-ticks", "6", "120")[1].get("changes"), "6", "ticks after the file was free")
    w.still_running(p)
    check_equal(w.launches(), [], "launches after the data file was free")
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"]], "log")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")


@scenario
def busy_data_file_delays_scheduled_restart(w):
    """The restart is due but the data file is held well past the warm-up: ticks go on, nothing
    is decided on the held file (read as defaults it would abort), and the restart comes once
    the file is free."""
    w.write_data(due_today_data())
    holder = hold_file(w, w.windows_folder() + "\\DATA\\RAW\\VLMRSERVER.DAT")
    p = w.start_app("/B")
    # Well past the warm-up (10 ticks), the restart due all along.
    rc, ticks = w.driver("clock-ticks", "15", "240")
    check_equal((rc, ticks.get("changes")), (0, "15"), "ticks while the file was held")
    check(p.poll() is None, f"the program ended while the file was held (exit code {p.poll()})")
    check_equal(w.launches(), [], "launches while the file was held")
    check_equal(release(w, holder), "held=1", "holding the data file")
    check_equal(w.wait_exit(p), 1, "exit code")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], RESTARTING, CLOSING], "log")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch record")
    check_full_path_launch(w, w.launches()[0])
    check_equal(w.data_keys().get("AUTOCLOSE/LASTSTART"), today(), "LASTSTART")


def tomorrow():
    return DAYS[(datetime.datetime.now().weekday() + 1) % 7]


def rewrite_data_file(w):
    """Another program rewrites the data file through the profile functions every few ms, until
    release() says; release() then returns "writes=N"."""
    name = release_file(w)
    writer = w.start_helper("rewrite", w.windows_folder() + "\\DATA\\RAW\\VLMRSERVER.DAT", UNTIL_RELEASED, "3",
                            name)
    writer.release_path = os.path.join(w.root, name)
    return writer


@scenario
def rewritten_data_file_backup_monitor(w):
    """The data file rewritten every few ms for 26 s while the restart waits for tomorrow: its
    time has come today, so a read that lost the close day would restart on the wrong day."""
    w.write_data(f"[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n[AUTOCLOSE]\nLASTCLOSE={tomorrow()}\n"
                 "LASTCLOSETIME=00:00\nRESTARTPERIOD=00:00\n")
    p = w.start_app("/B")
    w.wait_main_window()
    # The record first: two programs writing one file through the profile functions at once
    # can lose it whole (each rewrites the file from what it last read), so the program's one
    # write comes before the other program's stream of them.
    wait_for_record(w, today_date(days_ago=-1) + " 00:00")
    writer = rewrite_data_file(w)
    sampler = w.start_helper("sample-status", "26")
    samples = w.helper_output(sampler)
    writes = release(w, writer)
    print(f"   {writes}; status line {samples.splitlines()[0]}", flush=True)
    seen = [line[5:] for line in samples.splitlines() if line.startswith("seen=")]
    expected = "Waiting to restart Velmora at 00:00..."
    check(expected in seen, f"the status line never showed the restart time: {seen}")
    check(set(seen) <= {"", "Checking Velmora for restart action...", expected},
          f"the status line showed something else meanwhile: {seen}")
    shown = [text for text in seen if text]  # an empty read of the line is no status of the program's
    check(shown.index(expected) == len(shown) - 1, f"the status line changed after the restart time: {seen}")
    check(int(writes.split("=")[1]) >= 100, f"too few rewrites to tell: {writes}")
    w.still_running(p)
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"]], "log")
    check_equal(w.launches(), [], "launches")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")
    print("   log: " + " | ".join(w.log_messages()), flush=True)


@scenario
def rewritten_data_file_crash_watch(w):
    """The data file rewritten every few ms while the crash watch makes its first two crash checks
    (ticks 16 and 31) on a server that closed down properly and published its handle in the
    registry: no restart."""
    check_equal(w.driver("registry", "dword", "4242")[0], 0, "writing the registry")
    w.write_data("[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n[SERVER]\nHWND=4242\n")
    writer = rewrite_data_file(w)
    p = w.start_app("/P")
    w.wait_main_window()
    rc, ticks = w.driver("clock-ticks", "34", "300")
    check_equal((rc, ticks.get("changes")), (0, "34"), "ticks of the crash watch while the file was rewritten")
    writes = release(w, writer)
    print(f"   {writes}", flush=True)
    check(int(writes.split("=")[1]) >= 100, f"too few rewrites to tell: {writes}")
    w.still_running(p)
    check_equal(w.launches(), [], "launches")
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"]], "log")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")
    print("   log: " + " | ".join(w.log_messages()), flush=True)


@scenario
def range_locked_data_file_at_the_restart(w):
    """The whole data file locked by byte range across a due restart, by a program holding it open
    for writing: no abort, and no launch before the start marks stand, which no write of ours can
    make beside a writer's handle (its open shares no writing); the restart once the file is free.
    Wine lets the read through the lock (Windows fails it, and the program waits for the file,
    which the unit tests cover), so this shows that the program neither blocks nor aborts nor
    launches unmarked."""
    w.write_data(due_today_data())
    holder = hold_file(w, w.windows_folder() + "\\DATA\\RAW\\VLMRSERVER.DAT", "lock")
    p = w.start_app("/B")
    # Well past the warm-up (10 ticks), the restart due all along.
    rc, ticks = w.driver("clock-ticks", "15", "240")
    check_equal((rc, ticks.get("changes")), (0, "15"), "ticks while the file was locked")
    w.still_running(p)
    check_equal(w.launches(), [], "launches while the file was locked")
    check_equal(release(w, holder), "held=1", "locking the data file")
    check_equal(w.wait_exit(p), 1, "exit code")
    # A lock held this long may be said once, after a minute of writes that did not hold.
    check(w.log_messages().count(UNWRITABLE) <= 1, "the unwritable file said more than once")
    check_equal([m for m in w.log_messages() if m != UNWRITABLE], [STARTUP["/B"], SUPERVISION["/B"], RESTARTING, CLOSING],
                "log")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch record")
    check_equal(w.data_keys().get("RACS/AUTOSTARTOCCURED"), "1", "AUTOSTARTOCCURED")


@scenario
def data_file_lookup_matches_profile_functions(w):
    """The program's lookup of the data file's keys against GetPrivateProfileStringA and
    GetPrivateProfileIntA on the same fixture files."""
    checker = os.path.join(w.root, "profile_check.exe")
    shutil.copy(w.opts.profile_check, checker)
    os.makedirs(os.path.join(w.root, "fixtures"))
    rc, out = w.run_helper([checker, "Z:" + os.path.join(w.root, "fixtures").replace("/", "\\")], w.root,
                           timeout=600)
    lines = out.strip().splitlines()
    print("   " + (lines[-1] if lines else "(no output)"), flush=True)
    check_equal(rc, 0, "profile_check exit code; its differences:\n" + "\n".join(lines[:40]))


@scenario
def data_file_edits_match_profile_functions(w):
    """The program's editor of the data file against WritePrivateProfileStringA: a table of the
    writes the program makes, on every fixture file, read back key by key through the profile
    functions and compared line by line less what Wine's writer reformats."""
    checker = os.path.join(w.root, "edit_check.exe")
    shutil.copy(w.opts.edit_check, checker)
    os.makedirs(os.path.join(w.root, "edits"))
    rc, out = w.run_helper([checker, "Z:" + os.path.join(w.root, "edits").replace("/", "\\")], w.root,
                           timeout=540)
    lines = out.strip().splitlines()
    kept = [line for line in lines if ": (kept) " in line]
    print("   " + (lines[-1] if lines else "(no output)"), flush=True)
    for line in kept[:4]:
        print("   " + line, flush=True)
    check("compared=" in (lines[-1] if lines else ""), "edit_check did not run its cases: " + "\n".join(lines[-5:]))
    differences = [line for line in lines[:-1] if line not in kept]
    check_equal(rc, 0, "edit_check exit code; its differences:\n" + "\n".join(differences[:40]))


def log_stamps(w):
    """[(time of day, message)] of the log's lines."""
    return [(datetime.datetime.strptime(line[:20].decode(), "%Y/%m/%d  %H:%M:%S"), line[21:].decode("latin-1"))
            for line in w.log_bytes().split(b"\r\n")[:-1]]


@scenario
def scheduled_restart_retries_held_program(w):
    """FAXSERVER.EXE held by a backup when the restart comes: tried again until it starts."""
    w.write_data(due_today_data())
    holder = hold_file(w, w.windows_folder() + "\\FAXSERVER.EXE")
    p = w.start_app("/B")
    w.wait_until(lambda: NOT_STARTED in w.log_messages(), 120, "the line for the failed launch")
    # Past the first retry.
    check_equal(w.driver("clock-ticks", "8", "120")[1].get("changes"), "8", "ticks after the failed launch")
    w.still_running(p)
    check_equal(w.launches(), [], "launches while the program was held")
    check_equal(release(w, holder), "held=1", "holding the program")
    check_equal(w.wait_exit(p), 1, "exit code")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], RESTARTING, NOT_STARTED, CLOSING],
                "log")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch record")
    check_full_path_launch(w, w.launches()[0])
    # The keys tell the first attempt: written with it, not again.
    stamps = dict((message, stamp) for stamp, message in log_stamps(w))
    started = datetime.datetime.strptime(w.data_keys().get("AUTOCLOSE/STARTUPDONE", ""), "%H:%M:%S")
    check(abs((started - stamps[RESTARTING].replace(year=1900, month=1, day=1)).total_seconds()) <= 1,
          f"STARTUPDONE {started.time()} is not the first attempt's time {stamps[RESTARTING].time()}")
    check((stamps[CLOSING] - stamps[RESTARTING]).total_seconds() >= 5, "the launch came before the retry")
    check_equal(w.data_keys().get("AUTOCLOSE/LASTSTART"), today(), "LASTSTART")


@scenario
def restart_now_retries_held_program(w):
    """Restart now with FAXSERVER.EXE held: the line, no exit; pressed again once free, it starts."""
    w.write_data(waiting_data())
    holder = hold_file(w, w.windows_folder() + "\\FAXSERVER.EXE")
    p = w.start_app("/B")
    w.driver("dialog", "60")
    w.driver("click", "3")
    w.wait_until(lambda: NOW_NOT_STARTED in w.log_messages(), 60, "the line for the failed launch")
    check_equal(w.driver("responsive", "60")[0], 0, "the dialog answers again")
    w.still_running(p)
    check_equal(w.driver("dialog")[1].get("visible"), "1", "status dialog after the failed launch")
    check_equal(w.launches(), [], "launches while the program was held")
    check_equal(release(w, holder), "held=1", "holding the program")
    w.driver("click", "3")
    check_equal(w.wait_exit(p), 2, "exit code")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], RESTART_ON_REQUEST, NOW_NOT_STARTED,
                                   RESTART_ON_REQUEST], "log")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch record")
    check_full_path_launch(w, w.launches()[0])


MESSAGE_NAMES = {"null": "WM_NULL", "query": "WM_QUERYENDSESSION"}


def answer_times(w, what):
    """Starts the driver sending messages to the main window ("null": WM_NULL; "query": the
    log-off question, its end cancelled at once) until released, or until the program has gone;
    returns once the driver runs. Started before the program, it waits for its window."""
    name = release_file(w)
    helper = w.start_helper("answer-times", UNTIL_RELEASED, what, name)
    helper.release_path = os.path.join(w.root, name)
    helper.what = what
    w.wait_until(lambda: w.helper_output_so_far(helper) or helper.poll() is not None, 120, "the driver to run")
    check_equal(w.helper_output_so_far(helper).splitlines()[:1], ["looking=1"], f"the driver sending {what}")
    return helper


def emulated(w):
    """True for the 32-bit build, which runs under qemu: every call takes several times longer."""
    with open(w.opts.exe, "rb") as f:
        image = f.read(4096)
    pe = int.from_bytes(image[0x3C:0x40], "little")
    return int.from_bytes(image[pe + 4:pe + 6], "little") == 0x14C


def wait_sending(w, helper):
    """Waits until the driver has found the main window and sends to it."""
    w.wait_until(lambda: "sending=1" in w.helper_output_so_far(helper) or helper.poll() is not None, 120,
                 "the driver to find the main window")
    check("sending=1" in w.helper_output_so_far(helper), f"the driver sending {helper.what}: "
          f"{w.helper_output_so_far(helper)!r}")


def answered_since(w, helper, tick):
    """How many of a running driver's messages sent at or after the tick have been answered."""
    lines = output_so_far(helper.output_file).split("\n")[:-1]  # whole lines only
    return sum(1 for line in lines if line.startswith("answer=") and at_or_after(int(line[7:].split("|")[0]), tick))


def answers_of(w, helper, released):
    """[(tick sent, ms to the answer, result, ms to the cancel's answer or None)] of every message
    the driver sent, once it has ended: released by the scenario, or on its own when the program
    had gone. A message left unanswered while the program's window was there fails."""
    said = release(w, helper) if released else w.helper_output(helper)
    name = MESSAGE_NAMES[helper.what]
    answers, ending = [], {}
    for line in said.splitlines():
        key, _, value = line.partition("=")
        if key == "answer":
            fields = [int(field) for field in value.split("|")]
            answers.append(tuple(fields) + (None,) * (4 - len(fields)))
        else:
            ending[key] = value
    check("unanswered" not in ending, f"{name} sent at tick {ending.get('unanswered')} went unanswered")
    check(released or "main_gone" in ending, f"the driver sending {name} ended otherwise: {ending}")
    check(answers, f"no answers to {name}")
    return answers, ending


def longest_answer(w, helper, what):
    """The program must answer at once while its launches fail: well within the 10 to 12 s that
    a wait for a window that cannot come would block it (within 1 s; 5 s under emulation, where
    the failing shell launch alone takes seconds)."""
    answers, _ = answers_of(w, helper, released=True)
    for sent, waited, _, _ in answers:
        if waited >= 500:
            print(f"   {what}: slow={waited} ms at tick {sent}", flush=True)
    longest = max(waited for _, waited, _, _ in answers)
    print(f"   {len(answers)} answers to {what}, the longest after {longest} ms", flush=True)
    bound = 5000 if emulated(w) else 1000
    check(longest < bound, f"{what} answered after {longest} ms while the program was held")


@scenario
def crash_restart_retries_held_program(w):
    """A crash to restart while FAXSERVER.EXE is held with no sharing: one line for the failed
    launch, no wait for a window meanwhile, and the restart once the program is free."""
    check_equal(w.driver("registry", "dword", "4242")[0], 0, "writing the registry")
    w.write_data("[FAXSERVERMAIN]\nVALIDCLOSEDOWN=0\n")
    holder = hold_file(w, w.windows_folder() + "\\FAXSERVER.EXE")
    p = w.start_app("/P", events=True)
    w.wait_main_window()
    check_equal(w.driver("dialog", "60")[0], 0, "the status dialog made")
    asker = answer_times(w, "query")
    w.wait_until(lambda: NOT_STARTED in w.log_messages(), 90, "the line for the failed launch")
    # The next attempt comes at the next check, after a warm-up of 10 ticks.
    check_equal(w.driver("clock-ticks", "12", "120")[1].get("changes"), "12", "ticks after the failed launch")
    longest_answer(w, asker, "WM_QUERYENDSESSION")
    check_equal(w.launches(), [], "launches while the program was held")
    check_equal(release(w, holder), "held=1", "holding the program")
    w.wait_until(lambda: len(w.launches()) == 1, 90, "the restart once the program was free")
    restart = ["Autostart has identified improper fax server closedown...",
               "Autostart is restarting fax server system...", NOT_STARTED,
               "Autostart HAS restarted fax server successfully..."]
    w.wait_until(lambda: len(w.log_messages()) >= 6, 60, "the success line")
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"]] + restart, "log")
    check_equal(w.data_keys().get("SAFETYSTART/RESTARTED"), "1", "RESTARTED")
    w.still_running(p)
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")
    w.check_events_follow_the_log(p)
    print("   log: " + " | ".join(w.log_messages()), flush=True)


@scenario
def auto_start_retries_held_program(w):
    """The auto start with FAXSERVER.EXE held: no tick waits for a window that cannot come, so
    the program answers at any moment; it starts the server once the program is free."""
    w.configure_server(delay_ms=1000)
    holder = hold_file(w, w.windows_folder() + "\\FAXSERVER.EXE")
    p = w.start_app()
    w.wait_main_window()
    check_equal(w.driver("dialog", "60")[0], 0, "the status dialog made")
    prober = answer_times(w, "null")
    w.wait_until(lambda: status_line(w).endswith(
        "|Could not start Velmora - retrying..."), 60, "the status line of the failed launch")
    time.sleep(12)  # two more attempts, 5 ticks apart, answered meanwhile
    longest_answer(w, prober, "WM_NULL")
    w.still_running(p)
    check_equal(w.launches(), [], "launches while the program was held")
    check_equal(release(w, holder), "held=1", "holding the program")
    check_equal(w.wait_exit(p, 120), 1, "exit code")
    check_equal(w.log_messages(), [STARTUP[""], SUPERVISION[""], NOT_STARTED,
                                   "Autostart HAS started fax server successfully...", CLOSING], "log")
    check_equal(len(w.launches()), 1, "starts of the server")
    print("   log: " + " | ".join(w.log_messages()), flush=True)


@scenario
def missing_data_folder(w):
    shutil.rmtree(w.path("DATA"))
    p = w.start_app("/P")
    w.wait_main_window()
    time.sleep(20)  # past the first crash check
    w.still_running(p)
    check_equal(w.launches(), [], "launches")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")
    # Restart now still starts the server; the mark is lost, no folder is made.
    p = w.start_app("/B")
    w.driver("dialog", "60")
    w.driver("click", "3")
    check_equal(w.wait_exit(p), 2, "exit code after Restart now")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch")
    check(not os.path.exists(w.path("DATA")), "a DATA folder was created")
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"], ON_REQUEST, STARTUP["/B"], SUPERVISION["/B"],
                                   RESTART_ON_REQUEST], "log")


@scenario
def long_current_directory(w):
    """A folder of 240 characters: the data file path does not fit, the launch path does."""
    base = w.windows_folder()
    extra = 240 - len(base) - 1
    parts, remaining = [], extra
    while remaining > 0:
        n = min(remaining - 1 if remaining > 100 else remaining, 100)
        parts.append("d" * n)
        remaining -= n + 1 if remaining > n else n
    long_folder = os.path.join(w.folder, *parts)
    os.makedirs(os.path.join(long_folder, "DATA", "RAW"))
    windows_long = "Z:" + long_folder.replace("/", "\\")
    check_equal(len(windows_long), 240, "length of the long folder")
    shutil.copy(w.opts.server, os.path.join(long_folder, "FAXSERVER.EXE"))
    shutil.copy(w.opts.exe, os.path.join(long_folder, "autostartup.exe"))
    w.write(os.path.join(long_folder, "DATA", "RAW", "VLMRSERVER.DAT"),
            "[FAXSERVERMAIN]\r\nVALIDCLOSEDOWN=1\r\n")
    check_equal(w.driver("registry", "dword", "77")[0], 0, "writing the registry")
    p = w.start_app("/P", folder=long_folder)
    w.wait_main_window()
    record = os.path.join(long_folder, "launches.txt")
    w.wait_until(lambda: os.path.exists(record), 90, "the crash restart")
    with open(record, "rb") as f:
        start = f.read().decode("latin-1").split("\r\n")[0].split("|")
    # The data file was out of reach (VALIDCLOSEDOWN read as 0), the launch used the whole path.
    check((windows_long + "\\FAXSERVER.EXE").lower() in start[2].lower(), f"launch path {start[2]!r}")
    w.still_running(p)
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")
    with open(os.path.join(long_folder, "restartlog.txt"), "rb") as f:
        log = f.read().decode("latin-1")
    check("Autostart has identified improper fax server closedown..." in log, "restart lines in the log")


@scenario
def malformed_data_file(w):
    # SUNDAY reads as SUND, never today; 7x is 7:00; the huge period saturates and
    # its whole days are carried; the negative minutes stand.
    w.write_data("[AUTOCLOSE]\nLASTCLOSE=SUNDAY\nLASTCLOSETIME=7x\nRESTARTPERIOD=99999999999:-5\n")
    hour = (7 + 2147483647) % 24
    p = w.start_app("/B")
    expected = f"Waiting to restart Velmora at {hour:02d}:-5..."
    w.wait_until(lambda: status_line(w).endswith(expected), 60,
                 f"the status line {expected!r}")
    time.sleep(13)
    w.still_running(p)
    check_equal(w.launches(), [], "launches")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")

    # Today, a negative close time and letters for a period: due at once after the warm-up.
    w.write_data(f"[AUTOCLOSE]\nLASTCLOSE={today()}\nLASTCLOSETIME=-1:00\nRESTARTPERIOD=ab:cd\n")
    p = w.start_app("/B")
    check_equal(w.wait_exit(p), 1, "exit code")
    check_equal(len(w.launches()), 1, "launches")
    check_equal(w.data_keys().get("AUTOCLOSE/LASTSTART"), today(), "LASTSTART")


# ---------------------------------------------------------------- a program without its window

WITHOUT_WINDOW = "Autostart finds the fax server program running without its window - waiting..."


def seconds_between(earlier_tick, later_tick):
    return ((later_tick - earlier_tick) & 0xFFFFFFFF) / 1000


def at_or_after(tick, reference):
    """GetTickCount order, across its wrap."""
    return (tick - reference) & 0xFFFFFFFF < 0x80000000


def check_second_launch_after_old_program(w):
    """The second start of the stand-in came once the first one's program had ended."""
    exits = w.server_exit_ticks()
    check(exits, "launched before the old program had ended")
    launch_tick = w.launches()[1][0]
    check(at_or_after(launch_tick, exits[0]), "launched before the old program had ended")
    check_full_path_launch(w, w.launches()[1])
    gone = w.server_gone_ticks()[0]
    print(f"   window gone at {gone}, old program ended {seconds_between(gone, exits[0]):.1f} s later, "
          f"launch {seconds_between(exits[0], launch_tick):.1f} s after that", flush=True)


@scenario
def auto_start_server_slow_to_show_its_window(w):
    """A server whose window comes 20 s after its start is launched once: the auto start waits
    for its window while its program runs, says so once, and ends with 1 when the window comes."""
    w.configure_server(delay_ms=20000)
    p = w.start_app()
    check_equal(w.wait_exit(p, 180), 1, "exit code")
    launches = w.launches()
    check_equal(len(launches), 1, "starts of the server")
    check_equal(w.log_messages(), [STARTUP[""], SUPERVISION[""], WITHOUT_WINDOW,
                                   "Autostart HAS started fax server successfully...", CLOSING], "log")
    print(f"   one launch, at tick {launches[0][0]}", flush=True)


@scenario
def crash_watch_waits_for_a_lingering_program(w):
    """A server whose window went without a close-down mark and whose program lingers: the
    crash watch says why it waits, launches nothing beside the old program, then restarts it."""
    check_equal(w.driver("registry", "dword", "4242")[0], 0, "writing the registry")
    w.write_data("[FAXSERVERMAIN]\nVALIDCLOSEDOWN=0\n")
    w.write(w.path("linger.flag"), "")
    w.start_server(lifetime_ms=8000, linger_on_flag=1)
    w.configure_server()  # the restarted one runs for good
    p = w.start_app("/P")
    w.wait_until(lambda: WITHOUT_WINDOW in w.log_messages(), 180, "the line for the program without its window")
    check_equal(w.driver("clock-ticks", "6", "120")[1].get("changes"), "6", "ticks after the line")
    check_equal(len(w.launches()), 1, "starts of the server while the old program runs")
    os.remove(w.path("linger.flag"))
    w.wait_until(lambda: len(w.launches()) == 2, 180, "the restart")
    check_second_launch_after_old_program(w)
    w.wait_until(lambda: len(w.log_messages()) >= 6, 60, "the success line")
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"], WITHOUT_WINDOW,
                                   "Autostart has identified improper fax server closedown...",
                                   "Autostart is restarting fax server system...",
                                   "Autostart HAS restarted fax server successfully..."], "log")
    w.still_running(p)
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")


@scenario
def restart_now_waits_for_a_lingering_program(w):
    """Restart now with an old server whose program outlives its window: the launch comes once
    the program has ended, and the program ends with 2."""
    w.write_data(waiting_data())
    w.write(w.path("linger.flag"), "")
    w.start_server(linger_on_flag=1)
    w.configure_server()
    p = w.start_app("/B")
    w.driver("dialog", "60")
    check_equal(w.driver("close-server")[0], 0, "closing the stand-in's window")
    w.wait_until(lambda: w.server_gone_ticks(), 60, "the old window to go")
    press_restart_now_and_see_it_wait(w, p)
    os.remove(w.path("linger.flag"))
    check_equal(w.wait_exit(p), 2, "exit code")
    w.wait_until(lambda: len(w.launches()) == 2, 60, "the launch")
    check_second_launch_after_old_program(w)


# ---------------------------------------------------------------- answers during the waits

# A slow server's window comes this long after its start: well inside the 12 s that the
# auto start and the crash watch wait for it after their launch (2 s, then 101 looks 100 ms
# apart), so the wait ends with the window.
SLOW_WINDOW_MS = 9000
# The answer bound while the program waits, for both builds.
ANSWER_BOUND_MS = 1000
# The drivers send a message 200 ms after each answer: no longer stretch than this of a wait
# goes unsampled, so that the answers tell of the whole wait.
SAMPLED_EVERY_MS = 2500
STARTED = "Autostart HAS started fax server successfully..."
RESTARTED = "Autostart HAS restarted fax server successfully..."


def start_answering(w):
    """A driver sending WM_NULL and another asking whether the session may end, each every 200 ms;
    started before the program when there is none yet."""
    return [answer_times(w, "null"), answer_times(w, "query")]


def waited_within(sent, waited, begin, end):
    """How long of the wait from tick begin to tick end a message sent at tick sent, answered
    waited ms later, was kept waiting for its answer (0 when the two do not meet)."""
    answered = (sent + waited) & 0xFFFFFFFF
    first = sent if at_or_after(sent, begin) else begin
    last = answered if at_or_after(end, answered) else end
    return round(seconds_between(first, last) * 1000) if at_or_after(last, first) else 0


def check_answered_throughout(w, helper, wait, begin, end=None, released=True):
    """While the program was in the named wait, from tick begin to tick end (the driver's last
    message when none is given, one released while the program still waits), no message of the
    driver's waited for its answer as long as the bound, counting a message sent before the wait
    for the part of the wait it waited through; the first went before the wait began, and the
    wait was sampled throughout. The log-off question is answered yes (never vetoed), and its
    cancellation at once too."""
    answers, ending = answers_of(w, helper, released)
    name = MESSAGE_NAMES[helper.what]
    end = answers[-1][0] if end is None else end
    before = [a for a in answers if not at_or_after(a[0], begin)]
    inside = [a for a in answers if at_or_after(a[0], begin) and at_or_after(end, a[0])]
    # A question and its cancellation, the one sent as the other is answered.
    waits = [waited_within(sent, waited, begin, end) for sent, waited, _, _ in answers]
    waits += [waited_within((sent + waited) & 0xFFFFFFFF, cancel, begin, end)
              for sent, waited, _, cancel in answers if cancel is not None]
    longest = max(waits)
    outside = max((a[1] for a in answers if a not in inside), default=None)
    sent = ([before[-1][0]] if before else []) + [a[0] for a in inside] + [end]
    gap = max(seconds_between(a, b) for a, b in zip(sent, sent[1:])) * 1000 if len(sent) > 1 else None
    print(f"   {name}: {len(inside)} sent during {wait} ({seconds_between(begin, end):.1f} s), the longest "
          f"kept waiting {longest} ms, at most {gap:.0f} ms apart; outside it the longest answered after "
          f"{outside} ms", flush=True)
    check(longest < ANSWER_BOUND_MS, f"{name} kept waiting {longest} ms for its answer during {wait}")
    check(before, f"no {name} sent before {wait} began (the first at tick {answers[0][0]}, the wait at {begin})")
    check(gap <= SAMPLED_EVERY_MS, f"{name} sent {gap:.0f} ms apart during {wait}: not sampled throughout")
    if helper.what == "query":
        check_equal({a[2] for a in answers}, {1}, "the answers to WM_QUERYENDSESSION (never a veto)")
    return ending


def window_tick(w):
    """When the stand-in made its window: the record comes just before the window."""
    ticks = [int(tick) for tick, in w.launch_records("window")]
    check_equal(len(ticks), 1, "windows made by the stand-in")
    return ticks[0]


@scenario
def auto_start_answers_while_it_waits_for_the_window(w):
    """The auto start's wait for a slow server's window after its launch answers WM_NULL and the
    log-off question at once throughout; the wait keeps its meaning: one launch, the success line
    once the window has come, exit 1."""
    w.configure_server(delay_ms=SLOW_WINDOW_MS)
    helpers = start_answering(w)
    p = w.start_app()
    check_equal(w.wait_exit(p, 180), 1, "exit code")
    check_equal(w.log_messages(), [STARTUP[""], SUPERVISION[""], STARTED, CLOSING], "log")
    launches = w.launches()
    check_equal(len(launches), 1, "starts of the server")
    launched, window = launches[0][0], window_tick(w)
    print(f"   launch at tick {launched}, the window {seconds_between(launched, window):.1f} s later", flush=True)
    for helper in helpers:
        ending = check_answered_throughout(w, helper, "the wait for the window", launched, window, released=False)
        # The program stays for the window: it was there for each message sent before it came.
        check(at_or_after(int(ending["main_gone"]), window),
              f"the program had gone at tick {ending['main_gone']}, before the window came at {window}")


@scenario
def close_sent_during_the_wait_is_taken_after_it(w):
    """A close sent (not posted) while the auto start waits for its server's window is answered at
    once but taken only once the wait is over; by then the start has ended the run, so the close
    changes neither the exit code nor the log."""
    w.configure_server(delay_ms=SLOW_WINDOW_MS)
    p = w.start_app()
    w.wait_until(lambda: len(w.launches()) == 1, 120, "the launch")
    time.sleep(2)
    rc, out = w.driver("send-close")
    check_equal(rc, 0, "sending the close")
    answered = int(out.get("answered_ms", "99999"))
    print(f"   the sent close answered after {answered} ms", flush=True)
    check(answered < 1000, f"the sent close answered after {answered} ms, inside the wait")
    check_equal(w.wait_exit(p, 180), 1, "exit code")
    launched, sent, window = w.launches()[0][0], int(out["sent_tick"]), window_tick(w)
    check(at_or_after(sent, launched) and at_or_after(window, sent),
          f"the close was sent at tick {sent}, not between the launch at {launched} and the window at {window}")
    check_equal(w.log_messages(), [STARTUP[""], SUPERVISION[""], STARTED, CLOSING], "log")
    check_equal(len(w.launches()), 1, "starts of the server")


@scenario
def crash_watch_answers_while_it_waits_for_the_window(w):
    """The crash watch's wait for a slow server's window after its restart launch answers WM_NULL
    and the log-off question at once throughout; the wait keeps its meaning: one launch, the
    restart's lines, and its success line once the window has come."""
    check_equal(w.driver("registry", "dword", "4242")[0], 0, "writing the registry")
    w.write_data("[FAXSERVERMAIN]\nVALIDCLOSEDOWN=0\n")
    w.configure_server(delay_ms=SLOW_WINDOW_MS)
    helpers = start_answering(w)
    p = w.start_app("/P", events=True)
    w.wait_until(lambda: RESTARTED in w.log_messages(), 180, "the success line")
    # The record comes before the window: one read now tells whether the line came before it.
    check(w.launch_records("window"), "the success line came before the server's window")
    launches = w.launches()
    check_equal(len(launches), 1, "starts of the server")
    check_full_path_launch(w, launches[0])
    launched, window = launches[0][0], window_tick(w)
    print(f"   launch at tick {launched}, the window {seconds_between(launched, window):.1f} s later", flush=True)
    for helper in helpers:
        check_answered_throughout(w, helper, "the wait for the window", launched, window)
    check_equal(w.log_messages(), [STARTUP["/P"], SUPERVISION["/P"],
                                   "Autostart has identified improper fax server closedown...",
                                   "Autostart is restarting fax server system...", RESTARTED], "log")
    check_equal(w.data_keys().get("SAFETYSTART/RESTARTED"), "1", "RESTARTED")
    w.still_running(p)
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code")
    w.check_events_follow_the_log(p)


@scenario
def restart_now_answers_while_it_waits_for_the_server_to_go(w):
    """Restart now's wait for a closing server, its window there at the press, then closed, its
    program staying a while after, answers WM_NULL and the log-off question at once throughout;
    the wait keeps its meaning: one launch once the old program has ended, the line of the
    restart on request, exit 2."""
    w.write_data(waiting_data())
    w.write(w.path("linger.flag"), "")
    w.start_server(linger_on_flag=1)
    w.configure_server()  # the restarted one runs for good
    p = w.start_app("/B")
    w.driver("dialog", "60")
    nulls, queries = start_answering(w)
    for helper in (nulls, queries):
        wait_sending(w, helper)
    marked = press_restart_now_and_see_it_wait(w, p)
    check_equal(w.driver("close-server")[0], 0, "closing the stand-in's window while the program waits")
    w.wait_until(lambda: w.server_gone_ticks(), 60, "the old window to go")
    gone = w.server_gone_ticks()[0]
    # Its program stays: the questions go on into that part of the wait too.
    w.wait_until(lambda: answered_since(w, queries, gone) >= 3, 60, "questions answered after the window went")
    # They end before the old program does: one answered but not yet cancelled when the wait
    # finds the program gone keeps the launch back (nothing is started into an ending session),
    # and Restart now does not come back to it.
    check_answered_throughout(w, queries, "the wait for the old server", marked)
    os.remove(w.path("linger.flag"))
    check_equal(w.wait_exit(p), 2, "exit code")
    w.wait_until(lambda: len(w.launches()) == 2, 60, "the launch")
    check_second_launch_after_old_program(w)
    check_answered_throughout(w, nulls, "the wait for the old server", marked, w.server_exit_ticks()[0],
                              released=False)
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], RESTART_ON_REQUEST], "log")
    check_equal(owed_record(w), NO_RECORD, "the record after Restart now")


@scenario
def scheduled_restart_waits_for_a_program_without_its_window(w):
    """The restart time has come while the old server's program outlives its window: no exit 0
    on the program alone; the backup monitor says once why it waits, writes nothing into the
    file while that program may still write it (not even the record), and restarts once the
    program has ended."""
    w.write_data(due_today_data())
    w.write(w.path("linger.flag"), "")
    w.start_server(lifetime_ms=3000, linger_on_flag=1)
    w.configure_server()  # the restarted one runs for good
    w.wait_until(lambda: w.server_gone_ticks(), 60, "the old window to go")
    p = w.start_app("/B", events=True)
    w.wait_until(lambda: WITHOUT_WINDOW in w.log_messages(), 90, "the line for the program without its window")
    w.wait_until(lambda: status_line(w).endswith("|Restart overdue - Velmora's program still runs..."), 60,
                 "the status line of the overdue restart")
    w.still_running(p)
    check_equal(owed_record(w), NO_RECORD, "the record while the program runs")
    check_equal(len(w.launches()), 1, "starts of the server while the old program runs")
    os.remove(w.path("linger.flag"))
    check_equal(w.wait_exit(p, 120), 1, "exit code")
    check_second_launch_after_old_program(w)
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], WITHOUT_WINDOW, RESTARTING, CLOSING], "log")
    w.check_events_follow_the_log(p)
    keys = w.data_keys()
    check_equal((keys.get("AUTOCLOSE/LASTSTART"), keys.get("AUTOCLOSE/LASTSTARTDATE")), (today(), today_date()),
                "LASTSTART and LASTSTARTDATE")
    check_equal(owed_record(w), NO_RECORD, "the record after the launch")


# ---------------------------------------------------------------- the owed restart

RESUMING = "Autostart is resuming the restart after an automatic close-down..."


def due_soon():
    """A proper close-down whose restart day and time are a minute or two ahead: the data
    file's text and the due moment (to the minute)."""
    due = (datetime.datetime.now() + datetime.timedelta(seconds=150)).replace(second=0, microsecond=0)
    return (f"[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n[AUTOCLOSE]\nLASTCLOSE={DAYS[due.weekday()]}\n"
            f"LASTCLOSETIME={due:%H:%M}\nRESTARTPERIOD=00:00\n", due)


def leave_backup_monitor(w, data, due, ending):
    """A backup monitor waiting on the data, ended once it has recorded the restart it owes:
    by Windows' session end ("session") or by the operator's Yes to the close question ("yes");
    or by the session end sent at once after its first tick, before the second read of the data
    file that confirms the first ("first tick")."""
    w.write_data(data)
    if ending == "first tick":
        ender = w.start_helper("end-session-at-status", "Waiting", "120")
        w.wait_until(lambda: w.helper_output_so_far(ender).startswith("watching=1"), 60, "the driver to watch")
    p = w.start_app("/B")
    if ending == "first tick":
        answers = dict(line.split("=", 1) for line in w.helper_output(ender).splitlines())
        print(f"   session end: asked {answers.get('asked_after_ms')} ms after the first tick's status line, "
              f"WM_ENDSESSION answered in {answers.get('answered_ms')} ms", flush=True)
        check_equal(answers.get("result"), "1", "answer to the query")
    else:
        w.driver("dialog", "60")
        wait_for_record(w, due)
    if ending == "session":
        check_equal(w.driver("end-session", "query")[1].get("result"), "1", "answer to the query")
        end_session(w)
    elif ending == "yes":
        w.driver("click", "2")
        check_equal(w.driver("answer", "yes", "60")[0], 0, "answering the close question")
    check_equal(w.wait_exit(p, 60), 0, "exit code of the backup monitor")
    check(datetime.datetime.now() < datetime.datetime.strptime(due, "%Y/%m/%d %H:%M"),
          "the backup monitor was ended after the restart was due: nothing to tell")


def check_restart_at_its_moment(w, due, first_line):
    """The log from first_line on: the resumption, the restart at the recorded moment (not
    before it, by the program's own clock), the full-path launch, the restart day's keys and
    no record left."""
    lines = w.log_messages()[first_line:]
    restarted = dict((message, stamp) for stamp, message in log_stamps(w)[first_line:])[RESTARTING]
    check(restarted >= due, f"restarted at {restarted}, before the recorded moment {due}")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch record")
    check_full_path_launch(w, w.launches()[0])
    check_equal(owed_record(w), NO_RECORD, "the record after the launch")
    keys = w.data_keys()
    check_equal((keys.get("AUTOCLOSE/LASTSTART"), keys.get("AUTOCLOSE/LASTSTARTDATE")),
                (DAYS[due.weekday()], f"{due:%Y/%m/%d}"), "LASTSTART and LASTSTARTDATE")
    return lines


def crash_watch_resumes(w, due, first_line=3):
    """A crash watch started on the record left behind (the log's lines before first_line are
    the earlier copies'): it starts a backup monitor (once), and that one restarts the server at
    the recorded moment."""
    watch = w.start_app("/P", events=True)
    w.wait_until(lambda: CLOSING in w.log_messages(), 360, "the resumed backup monitor's restart")
    check_equal(check_restart_at_its_moment(w, due, first_line),
                [STARTUP["/P"], SUPERVISION["/P"], RESUMING, STARTUP["/B"], SUPERVISION["/B"], RESTARTING, CLOSING],
                "log after the session end")
    w.still_running(watch)
    # The backup monitor's window may outlive its last line for a moment: close every one.
    w.driver("close-all")
    check_equal(w.wait_exit(watch), 0, "exit code of the crash watch")
    check(("information", 2022, RESUMING) in w.reported_events(watch),
          f"the resumption's event: {w.reported_events(watch)}")
    check_equal(len(w.launches()), 1, "starts of the server")


@scenario
def crash_watch_resumes_a_restart_left_by_the_session_end(w):
    """Windows ends the session while the backup monitor waits: the record stays. A crash watch
    started afterwards finds the proper close-down and the record, starts a backup monitor
    (once), and that one restarts the server at the recorded moment, not before."""
    data, due = due_soon()
    leave_backup_monitor(w, data, f"{due:%Y/%m/%d %H:%M}", "session")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], WITH_WINDOWS], "log of the backup monitor")
    crash_watch_resumes(w, due)


@scenario
def session_end_at_the_first_tick_keeps_the_restart(w):
    """Windows ends the session a second after the backup monitor's start, after its first read
    of the data file and before the second that would confirm it: the monitor reads the file
    again then and records the restart before it lets Windows go on, so a crash watch started
    afterwards has it made at its moment."""
    data, due = due_soon()
    due_text = f"{due:%Y/%m/%d %H:%M}"
    leave_backup_monitor(w, data, due_text, "first tick")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], WITH_WINDOWS], "log of the backup monitor")
    check_equal(owed_record(w), (due_text, "", universal(due_text)), "the record after the session end")
    crash_watch_resumes(w, due)


# ---------------------------------------------------------------- the close for an update

FOR_UPDATE = "Autostart is closing down for an update..."


def hold_update_event(w):
    """Makes the installer's update event, with the installer's security, and sets it, as the
    package does before it replaces the program; it lasts until release() says."""
    name = release_file(w)
    holder = w.start_helper("update-event", UNTIL_RELEASED, name)
    holder.release_path = os.path.join(w.root, name)
    w.wait_until(lambda: w.helper_output_so_far(holder) == "set=1" or holder.poll() is not None, 60,
                 "the update event to be set")
    check_equal(w.helper_output_so_far(holder), "set=1", "setting the update event")
    return holder


@scenario
def update_event_closes_every_copy_keeping_the_restart(w):
    """The installer's update event, set while a backup monitor waits for the restart it owes (its
    close question open) and a crash watch runs: both write the update line and its event and end
    with exit code 0, nothing started, the record left in the data file. Once the event has gone,
    a crash watch started after the update resumes the restart, made at its recorded moment."""
    data, due = due_soon()
    due_text = f"{due:%Y/%m/%d %H:%M}"
    w.write_data(data)
    before = w.data_bytes()
    backup = w.start_app("/B", events=True)
    w.driver("dialog", "60")
    wait_for_record(w, due_text)
    watch = w.start_app("/P", events=True)
    w.wait_until(lambda: len(w.log_messages()) >= 4, 60, "both copies' start-up lines")
    lines = w.log_messages()
    # Nobody answers the question: the tick goes on beneath it.
    w.driver("click", "2")
    check_equal(w.driver("question", "60")[0], 0, "close question shown")
    event = hold_update_event(w)
    check_equal(w.wait_exit(backup, 60), 0, "exit code of the backup monitor")
    check_equal(w.wait_exit(watch, 60), 0, "exit code of the crash watch")
    check_equal(w.log_messages(), lines + [FOR_UPDATE, FOR_UPDATE], "log")
    for p in (backup, watch):
        check_equal(w.reported_events(p)[-1], ("information", 1026, FOR_UPDATE), "the last event")
    check_equal(w.data_bytes(), before + record_lines(w, due_text), "data file (the record kept)")
    check_equal(w.launches(), [], "launches")
    release(w, event)
    check(datetime.datetime.now() < due, "the copies closed after the restart was due: nothing to tell")
    crash_watch_resumes(w, due, first_line=len(lines) + 2)


@scenario
def restart_manager_close_is_an_update_close(w):
    """WM_QUERYENDSESSION and WM_ENDSESSION marked ENDSESSION_CLOSEAPP, as the Restart Manager
    sends them for Windows Installer: a backup monitor and then a crash watch each write the
    update line, not the session's, answer at once and end with exit code 0; the owed restart's
    record stays."""
    w.write_data(waiting_data())
    before = w.data_bytes()
    first_line = 0
    for mode in ("/B", "/P"):
        if mode == "/B":
            p = w.start_app("/B", events=True)
            w.driver("dialog", "60")
            wait_for_record(w, waiting_due())
        else:
            check_equal(w.driver("registry", "dword", "4242")[0], 0, "writing the registry")
            w.start_server()
            p = w.start_app("/P", events=True)
            w.wait_main_window()
            w.wait_until(lambda: len(w.log_messages()) >= first_line + 2, 60, "the crash watch's start-up lines")
        check_equal(w.driver("end-session", "query", "closeapp")[1].get("result"), "1", "answer to the query")
        rc, answer = w.driver("end-session", "end", "closeapp")
        check_equal(rc, 0, "sending WM_ENDSESSION")
        answered = int(answer["answered_ms"])
        print(f"   {mode}: WM_ENDSESSION (ENDSESSION_CLOSEAPP) answered in {answered} ms", flush=True)
        check(answered < 2000, f"WM_ENDSESSION answered after {answered} ms")
        check_equal(w.wait_exit(p, 60), 0, f"exit code of {mode}")
        check_equal(w.log_messages()[first_line:], [STARTUP[mode], SUPERVISION[mode], FOR_UPDATE], f"log of {mode}")
        w.check_events_follow_the_log(p, first_line)
        first_line = len(w.log_messages())
    check_equal(w.data_bytes(), before + record_lines(w, waiting_due()), "data file (the record left)")
    check_equal(len(w.launches()), 1, "starts of the server (ours only)")


def full_record(w):
    """(RESTARTDUE, RESTARTDUEHWND, RESTARTDUEUTC, RESTARTDUEBY) of the data file; None for a key
    that is not there."""
    keys = w.data_keys()
    return tuple(keys.get("AUTOCLOSE/" + key) for key in ("RESTARTDUE", "RESTARTDUEHWND", "RESTARTDUEUTC",
                                                           "RESTARTDUEBY"))


def this_user(w):
    """"<SID>:<session>" of the user the scenario's programs run as, as a record names its writer."""
    rc, who = w.driver("user")
    check_equal(rc, 0, "the driver's user and session")
    return f"{who['sid']}:{who['session']}"


@scenario
def record_written_after_the_file_is_freed(w):
    """The data file held with no sharing from before the backup monitor starts until after its
    second tick, the restart due a couple of minutes ahead: no read has shown the monitor its
    restart. Windows ends the session at once after the file comes free, no tick between: the
    monitor reads the file then and records the restart before it lets Windows go on (its
    moment, window number, UTC moment and writer), so a crash watch started afterwards has it
    made at its moment, not before, by the backup monitor it brings back."""
    data, due = due_soon()
    due_text = f"{due:%Y/%m/%d %H:%M}"
    w.write_data(data)
    ender = w.start_helper("hold-then-end-session", windows_data_path(w), "2", "120")
    w.wait_until(lambda: w.helper_output_so_far(ender).startswith("held=1") or ender.poll() is not None, 60,
                 "the data file to be held")
    check_equal(w.helper_output_so_far(ender).splitlines()[:1], ["held=1"], "holding the data file")
    p = w.start_app("/B")
    said = dict(line.split("=", 1) for line in w.helper_output(ender).splitlines())
    check_equal(ender.returncode, 0, f"holding the file, then ending the session: {said}")
    answered = int(said["answered_ms"])
    print(f"   the session's end asked {said['asked_after_ms']} ms after the release, after {said['changes']} "
          f"ticks of the held file; WM_ENDSESSION answered in {answered} ms", flush=True)
    check_equal(said.get("result"), "1", "answer to the query")
    check(answered < 2000, f"WM_ENDSESSION answered after {answered} ms")
    check_equal(w.wait_exit(p, 60), 0, "exit code of the backup monitor")
    check(datetime.datetime.now() < due, "the backup monitor was ended after the restart was due: nothing to tell")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], WITH_WINDOWS], "log of the backup monitor")
    check_equal(full_record(w), (due_text, "", universal(due_text), this_user(w)), "the record after the session end")
    crash_watch_resumes(w, due)


def rewritten_by_the_stand_in(w):
    """[(tick, WRITES)] of each spell of the stand-in's rewrites of the data file, as it ended."""
    return [(int(tick), int(writes)) for tick, writes in w.launch_records("rewritten")]


@scenario
def server_rewriting_its_file_while_it_closes_and_starts(w):
    """A server that rewrites its data file through the profile functions every few ms: for 10 s
    after its window has gone, its proper close-down marked, while the backup monitor it started
    waits; and again for 10 s after the restart's launch, before its window comes. Nothing is
    decided on a file the server is writing: no abort for want of a close time, the record only
    once the old server's program has ended, the restart at its moment (not before), and the
    keys after the launch once the new window is there, after which the program ends with 1.
    Not one of the server's keys, nor of ours, is lost."""
    due = (datetime.datetime.now() + datetime.timedelta(seconds=100)).replace(second=0, microsecond=0)
    due_text = f"{due:%Y/%m/%d %H:%M}"
    w.write_data(f"; written by the fax server\n[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\nLINES=4\n[AUTOCLOSE]\n"
                 f"LASTCLOSE={DAYS[due.weekday()]}\nLASTCLOSETIME={due:%H:%M}\nRESTARTPERIOD=00:00\n"
                 f"; the server's own comment\n[OTHER]\nA=b\n")
    before = w.data_keys()
    w.start_server(rewrite_while_closing_ms=10000)
    w.configure_server(rewrite_while_starting_ms=10000)  # the restarted one's start
    check_equal(w.driver("close-server")[0], 0, "closing the stand-in's window")
    w.wait_until(lambda: w.launch_records("rewriting"), 60, "the old server to rewrite its file")
    p = w.start_app("/B", events=True)
    # The record waits for the old server's program: it is never in the file before that has ended
    # (the program's end is recorded before it ends, so a record seen first is one too early).
    deadline = time.monotonic() + 120
    while not w.server_exit_ticks():
        record = full_record(w)
        check(record == (None,) * 4 or w.server_exit_ticks(),
              f"the record {record} written while the old server's program still rewrote its file")
        check(time.monotonic() < deadline, "timed out waiting for the old server's program to end")
        time.sleep(0.1)
    wait_for_record(w, due_text)
    check_equal(full_record(w)[3], this_user(w), "the record's writer")
    check_equal(w.wait_exit(p, 360), 1, "exit code")
    # The program ended on the new window: it was there, and the keys after it were read back.
    check_equal(len(w.launch_records("window")), 2, "windows made by the stand-ins (the old and the new)")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], RESTARTING, CLOSING], "log")
    w.check_events_follow_the_log(p)
    restarted = dict((message, stamp) for stamp, message in log_stamps(w))[RESTARTING]
    check(restarted >= due, f"restarted at {restarted}, before the restart was due at {due}")
    check_equal(len(w.launches()), 2, "starts of the server")
    check_second_launch_after_old_program(w)
    spells = rewritten_by_the_stand_in(w)
    print(f"   rewrites (tick, WRITES): {spells}; restarted at {restarted:%H:%M:%S}, due {due:%H:%M}", flush=True)
    check_equal(len(spells), 2, "spells of rewrites (the old server's close, the new one's start)")
    check(all(writes >= 50 for _, writes in spells), f"too few rewrites to tell: {spells}")
    keys = w.data_keys()
    lost = {k: v for k, v in before.items() if keys.get(k) != v}
    check_equal(lost, {}, "the server's keys that did not stay")
    check_equal(keys.get("SERVER/WRITES"), str(spells[-1][1]), "the new server's last WRITES")
    check("; the server's own comment" in w.data_bytes().decode("latin-1"), "the server's comment lost")
    check_equal((keys.get("AUTOCLOSE/LASTSTART"), keys.get("AUTOCLOSE/LASTSTARTDATE"), keys.get("RACS/AUTOSTARTOCCURED")),
                (DAYS[due.weekday()], f"{due:%Y/%m/%d}", "1"), "LASTSTART, LASTSTARTDATE and AUTOSTARTOCCURED")
    datetime.datetime.strptime(keys.get("AUTOCLOSE/STARTUPDONE", ""), "%H:%M:%S")
    check_equal(full_record(w), (None,) * 4, "the record after the launch")


@scenario
def auto_start_resumes_a_restart_left_by_the_session_end(w):
    """Windows ends the session while the backup monitor waits; the auto start at the next
    log-on finds the proper close-down and the record: it starts nothing into the backup, says
    it resumes the restart, shows its time, and makes it at the recorded moment as the backup
    monitor would, then ends with 1."""
    data, due = due_soon()
    leave_backup_monitor(w, data, f"{due:%Y/%m/%d %H:%M}", "session")
    p = w.start_app(events=True)
    w.wait_until(lambda: status_line(w).endswith(f"|Waiting to restart Velmora at {due:%H:%M}..."), 60,
                 "the restart time in the status line")
    check(datetime.datetime.now() < due, "the status line came after the restart was due: nothing to tell")
    check_equal(w.launches(), [], "launches before the recorded moment")
    check_equal(w.wait_exit(p, 360), 1, "exit code")
    check_equal(check_restart_at_its_moment(w, due, 3), [STARTUP[""], SUPERVISION[""], RESUMING, RESTARTING, CLOSING],
                "log of the auto start")
    w.check_events_follow_the_log(p, first_line=3)
    check_equal(len(w.launches()), 1, "starts of the server")


@scenario
def auto_start_makes_an_overdue_restart_after_its_warm_up(w):
    """A record of a restart owed since yesterday, of a server that published another handle
    since, counts no more: the auto start starts the server by its bare name at once, as ever.
    Once the record counts, the auto start makes the restart itself, after its warm-up of about
    11 s, from the server's folder, and ends with 1."""
    w.write_data(yesterday_data("4242"))
    p = w.start_app()
    check_equal(w.wait_exit(p), 1, "exit code on a record of another handle")
    check_equal(w.log_messages(), [STARTUP[""], SUPERVISION[""], "Autostart HAS started fax server successfully...",
                                   CLOSING], "log on a record of another handle")
    check_equal(len(w.launches()), 1, "starts of the server on a record of another handle")
    check("faxserver.exe" in w.launches()[0][1], f"not the bare-name launch: {w.launches()[0][1]!r}")
    check_equal(w.driver("close-server")[0], 0, "closing the stand-in")
    w.wait_until(lambda: w.server_exit_ticks(), 60, "the stand-in to end")

    w.write_data(yesterday_data("5555"))
    p = w.start_app(events=True)
    began = time.monotonic()
    check_equal(w.wait_exit(p), 1, "exit code")
    check(time.monotonic() - began >= 9, "restarted before the warm-up had passed")
    check_equal(w.log_messages()[4:], [STARTUP[""], SUPERVISION[""], RESUMING, RESTARTING, CLOSING], "log")
    w.check_events_follow_the_log(p, first_line=4)
    w.wait_until(lambda: len(w.launches()) == 2, 60, "the launch record")
    check_full_path_launch(w, w.launches()[1])
    keys = w.data_keys()
    check_equal((keys.get("AUTOCLOSE/LASTSTART"), keys.get("AUTOCLOSE/LASTSTARTDATE")),
                (DAYS[(datetime.datetime.now().weekday() + 6) % 7], today_date()), "LASTSTART and LASTSTARTDATE")
    check_equal(owed_record(w), NO_RECORD, "the record after the launch")


@scenario
def no_resumption_after_the_operators_yes(w):
    """The operator's Yes gives the owed restart up: its record goes, and a crash watch started
    afterwards on the same proper close-down starts nothing, past its first two crash checks."""
    data = waiting_data().replace("[AUTOCLOSE]", "[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n[AUTOCLOSE]")
    before = data.replace("\n", "\r\n").encode("latin-1")
    leave_backup_monitor(w, data, waiting_due(), "yes")
    check_equal(w.data_bytes(), before, "data file after the Yes")
    watch = w.start_app("/P")
    w.wait_main_window()
    # Crash checks come on the 16th tick and 15 ticks apart: past the second one, a backup
    # monitor started at the first has had 15 s to write its lines.
    rc, ticks = w.driver("clock-ticks", "32", "240")
    check_equal((rc, ticks.get("changes")), (0, "32"), "ticks of the crash watch")
    w.still_running(watch)
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], MANUALLY, STARTUP["/P"], SUPERVISION["/P"]],
                "log")
    check_equal(w.launches(), [], "launches")
    check_equal(w.data_bytes(), before, "data file")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(watch), 0, "exit code of the crash watch")


def yesterday_data(record_hwnd):
    """A restart owed since yesterday 21:30 (a close-down at 20:00 with a period of 01:30),
    recorded with the given handle; the server published 5555."""
    return (f"[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n[AUTOCLOSE]\nLASTCLOSE={DAYS[(datetime.datetime.now().weekday() + 6) % 7]}\n"
            f"LASTCLOSETIME=20:00\nRESTARTPERIOD=01:30\nRESTARTDUEHWND={record_hwnd}\n"
            f"RESTARTDUE={today_date(days_ago=1)} 21:30\n[SERVER]\nHWND=5555\n")


@scenario
def restart_owed_since_yesterday(w):
    """A record of yesterday's restart counts while the server has published no other handle
    since: the next backup monitor restarts after its warm-up. A record of another handle is
    of an earlier close-down: the restart waits for next week, and that is recorded instead."""
    w.write_data(yesterday_data("4242"))
    p = w.start_app("/B")
    w.driver("dialog", "60")
    wait_for_record(w, today_date(days_ago=-6) + " 21:30", "5555")
    w.wait_until(lambda: status_line(w).endswith("|Waiting to restart Velmora at 21:30..."), 60,
                 "the restart time in the status line")
    rc, ticks = w.driver("clock-ticks", "14", "120")
    check_equal((rc, ticks.get("changes")), (0, "14"), "ticks past the warm-up")
    w.still_running(p)
    check_equal(w.launches(), [], "launches on a record of another handle")
    w.driver("post-main", "close")
    check_equal(w.wait_exit(p), 0, "exit code on a record of another handle")

    w.write_data(yesterday_data("5555"))
    p = w.start_app("/B")
    began = time.monotonic()
    check_equal(w.wait_exit(p), 1, "exit code")
    check(time.monotonic() - began >= 9, "restarted before the warm-up had passed")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], ON_REQUEST, STARTUP["/B"], SUPERVISION["/B"],
                                   RESTARTING, CLOSING], "log")
    keys = w.data_keys()
    check_equal((keys.get("AUTOCLOSE/LASTSTART"), keys.get("AUTOCLOSE/LASTSTARTDATE")),
                (DAYS[(datetime.datetime.now().weekday() + 6) % 7], today_date()), "LASTSTART and LASTSTARTDATE")
    check_equal(owed_record(w), NO_RECORD, "the record after the launch")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch record")
    check_full_path_launch(w, w.launches()[0])


# ---------------------------------------------------------------- changes of the clocks

class ChangingZone:
    """A zone whose clocks change at a given moment (UTC, to the minute): summer time an hour
    ahead of standard time ends there (ending=True) or begins there. Its offset puts the local
    clock near noon, so that no date changes during a scenario whenever it runs; its rule, a
    POSIX TZ with the change on today's date, is set for the scenario's processes alone."""

    def __init__(self, change, ending):
        self.change, self.ending = change, ending
        self.standard = 11 - change.hour  # hours ahead of UTC, -12 to 11
        summer_rule, other = self.rule_date(change), self.rule_date(change + datetime.timedelta(days=182))
        start, end = (other, summer_rule) if ending else (summer_rule, other)
        self.rule = f"XST{-self.standard:+d}XDT{-self.standard - 1:+d},{start},{end}"

    def rule_date(self, utc):
        """The POSIX M form of the local date and time (on the clock as it reads before the change)."""
        local = self.local(utc - datetime.timedelta(seconds=1)) + datetime.timedelta(seconds=1)
        week, weekday = (local.day - 1) // 7 + 1, (local.weekday() + 1) % 7  # the 5th is the last
        return f"M{local.month}.{week}.{weekday}/{local:%H:%M}"

    def local(self, utc):
        summer = (utc < self.change) == self.ending
        return utc + datetime.timedelta(hours=self.standard + (1 if summer else 0))


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)


def minutes_ahead(seconds):
    """The first whole minute at least this many seconds ahead, in UTC."""
    return (utc_now() + datetime.timedelta(seconds=seconds + 59)).replace(second=0, microsecond=0)


def moment_text(moment):
    return f"{moment:%Y/%m/%d %H:%M}"


def close_down_due(local):
    """A proper close-down whose restart is due at this local moment."""
    return (f"[FAXSERVERMAIN]\nVALIDCLOSEDOWN=1\n[AUTOCLOSE]\nLASTCLOSE={DAYS[local.weekday()]}\n"
            f"LASTCLOSETIME={local:%H:%M}\nRESTARTPERIOD=00:00\n")


def program_clock(w):
    """The status dialog's clock, "hh:mm:ss" as the program reads its local time; "" when not there."""
    controls = dialog_controls(w)
    return controls[8].split("|")[-1] if len(controls) > 8 else ""


def in_zone(w, zone):
    w.env["TZ"] = zone.rule
    print(f"   TZ={zone.rule}: the clocks change at {zone.change:%H:%M} UTC", flush=True)


UNREADABLE = "Autostart cannot read the fax server data file - waiting..."


@scenario
def held_restart_made_after_the_clocks_went_back(w):
    """The restart is due a minute before the clocks go back, and a backup holds the data file
    from before that minute until after the change: the restart has had its moment (the first
    pass of that time), so it is made as soon as the file is free, not when the local clock
    reads its time again an hour on."""
    change = minutes_ahead(150)
    zone = ChangingZone(change, ending=True)
    in_zone(w, zone)
    due_utc = change - datetime.timedelta(minutes=1)
    due = zone.local(due_utc)
    w.write_data(close_down_due(due))
    p = w.start_app("/B")
    wait_for_record(w, moment_text(due), utc=moment_text(due_utc))
    time.sleep(max(0.0, (due_utc - utc_now()).total_seconds() - 20))
    holder = hold_file(w, w.windows_folder() + "\\DATA\\RAW\\VLMRSERVER.DAT")
    check(utc_now() < due_utc, "the data file was held after the restart was due: nothing to tell")
    # The program's clock goes back an hour at the change, which leaves it well before the due time.
    went_back = f"{due - datetime.timedelta(minutes=30):%H:%M:%S}"
    w.wait_until(lambda: "" < program_clock(w) < went_back, 300, "the program's clock to go back an hour")
    print(f"   the program's clock went back to {program_clock(w)}", flush=True)
    w.still_running(p)
    check_equal(w.launches(), [], "launches while the file was held")
    freed = time.monotonic()
    check_equal(release(w, holder), "held=1", "holding the data file")
    w.wait_until(lambda: RESTARTING in w.log_messages(), 120, "the restart after the file came free")
    took = time.monotonic() - freed
    print(f"   restarted {took:.1f} s after the file came free", flush=True)
    check(took < 30, f"restarted {took:.0f} s after the file came free")
    check_equal(w.wait_exit(p), 1, "exit code")
    # A file held this long is also said once, after a minute of reads that found it busy.
    check(w.log_messages().count(UNREADABLE) <= 1, "the busy file said more than once")
    check_equal([m for m in w.log_messages() if m != UNREADABLE], [STARTUP["/B"], SUPERVISION["/B"], RESTARTING, CLOSING],
                "log")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch record")
    check_full_path_launch(w, w.launches()[0])
    check_equal(owed_record(w), NO_RECORD, "the record after the launch")


@scenario
def restart_in_the_skipped_hour_comes_at_the_jump(w):
    """The clocks go forward an hour a few minutes ahead, and the restart time falls half-way
    through the hour they skip: the restart is made at the jump, not before it, and soon after."""
    change = minutes_ahead(150)
    zone = ChangingZone(change, ending=False)
    in_zone(w, zone)
    jump_from, jump_to = zone.local(change - datetime.timedelta(minutes=1)), zone.local(change)
    jump_from += datetime.timedelta(minutes=1)
    due = jump_from + datetime.timedelta(minutes=30)
    w.write_data(close_down_due(due))
    p = w.start_app("/B")
    wait_for_record(w, moment_text(due), utc=moment_text(change))
    w.wait_until(lambda: status_line(w).endswith(f"|Waiting to restart Velmora at {due:%H:%M}..."), 60,
                 "the restart time in the status line")
    jumped = f"{jump_to:%H:%M:%S}"
    w.wait_until(lambda: program_clock(w) >= jumped or RESTARTING in w.log_messages(), 400,
                 f"the program's clock to jump from {jump_from:%H:%M} to {jump_to:%H:%M}")
    seen = time.monotonic()
    w.wait_until(lambda: RESTARTING in w.log_messages(), 180, "the restart after the jump")
    took = time.monotonic() - seen
    print(f"   restarted {took:.1f} s after the jump was seen", flush=True)
    check(took < 60, f"restarted {took:.0f} s after the program's clock had jumped")
    restarted = dict((message, stamp) for stamp, message in log_stamps(w))[RESTARTING]
    check(restarted >= jump_to, f"restarted at {restarted:%H:%M:%S} on the program's clock, before the jump to "
                                f"{jump_to:%H:%M}")
    check_equal(w.wait_exit(p), 1, "exit code")
    check_equal(w.log_messages(), [STARTUP["/B"], SUPERVISION["/B"], RESTARTING, CLOSING], "log")
    w.wait_until(lambda: len(w.launches()) == 1, 60, "the launch record")
    check_equal(owed_record(w), NO_RECORD, "the record after the launch")


# ---------------------------------------------------------------- the event source

EVENT_SOURCE_KEY = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\autostartup"
REGISTER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res",
                               "register-eventlog.cmd")


# Explorer's command lines for a script it starts, as %cmdcmdline% gives them on Windows: a
# double-click, Run as administrator; then those of callers that must not wait for a key.
# Wine's cmd has no %cmdcmdline% of its own: a variable of that name stands in for it, as it
# does on Windows too.
EXPLORER_LINES = {"a double-click": 'C:\\WINDOWS\\system32\\cmd.exe /c ""{script}" "',
                  "Run as administrator": 'C:\\WINDOWS\\System32\\cmd.exe /C "{script}" '}
CALLER_LINES = {"an open Command Prompt": '"C:\\WINDOWS\\system32\\cmd.exe"',
                "a script running it by name": "C:\\WINDOWS\\system32\\cmd.exe /c register-eventlog.cmd"}
PAUSE_PROMPT = "Press any key"  # Windows' and Wine's pause alike


def start_register_script(w, folder, *args, command_line=None):
    """Starts register-eventlog.cmd in folder under cmd, its input a pipe left open: a script that
    waits for a key waits until the pipe is written to. Returns the process, its output file."""
    env = dict(w.env)
    if command_line is not None:
        env["cmdcmdline"] = command_line
    out = tempfile.TemporaryFile(dir=w.root)
    p = subprocess.Popen(["wine", "cmd", "/c", "register-eventlog.cmd", *args], cwd=folder, env=env,
                         stdin=subprocess.PIPE, stdout=out, stderr=subprocess.DEVNULL)
    w.processes.append(p)
    p.output_file = out
    return p


def register_script_output(p):
    return output_so_far(p.output_file)


def run_register_script(w, folder, *args, command_line=None):
    """Runs it as a caller with no one at the keyboard: it must end without a key. (exit code, output)"""
    p = start_register_script(w, folder, *args, command_line=command_line)
    run = f"register-eventlog.cmd {' '.join(args)}" + (f" as {command_line!r}" if command_line else "")
    try:
        rc = p.wait(timeout=120)
    except subprocess.TimeoutExpired:
        raise Failure(f"{run} did not end without a key: {register_script_output(p).strip()!r}")
    out = register_script_output(p)
    check(PAUSE_PROMPT not in out, f"{run} asked for a key: {out!r}")
    return rc, out


def run_register_script_waiting(w, folder, command_line):
    """Runs it as Explorer does: it must wait for a key, and end once one is pressed. (exit code, output)"""
    p = start_register_script(w, folder, command_line=command_line)
    w.wait_until(lambda: PAUSE_PROMPT in register_script_output(p) or p.poll() is not None, 120,
                 "the script to ask for a key")
    check(p.poll() is None, f"the script ended without waiting for a key: {register_script_output(p)!r}")
    p.stdin.write(b"x")
    p.stdin.close()
    try:
        rc = p.wait(timeout=120)
    except subprocess.TimeoutExpired:
        raise Failure("the script did not end after the key")
    return rc, register_script_output(p)


def bracketed_lines(path):
    """The script's lines (rem lines aside) with a bracket outside quotes. Windows' cmd expands the
    paths in a whole bracketed block before it reads it, so the ")" of "Program Files (x86)" ends
    the block early, whichever way its condition goes; Wine's cmd trips only in a block it runs.
    So the text itself is looked at."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    return [line for line in lines
            if not re.match(r"\s*(@?rem\b|$)", line, re.I) and re.search(r"[()]", re.sub(r'"[^"]*"', "", line))]


@scenario
def register_eventlog_script(w):
    """register-eventlog.cmd, run from a folder whose name holds brackets, registers the event source
    with the program beside it as its message file and says how to check and how to remove it; /u
    removes it. It waits for a key when Explorer started it, after success or failure, and only then."""
    check_equal(bracketed_lines(REGISTER_SCRIPT), [], "lines of register-eventlog.cmd with brackets")
    folder = w.path("Program Files (x86)", "Velmora")
    os.makedirs(folder)
    shutil.copy(REGISTER_SCRIPT, os.path.join(folder, "register-eventlog.cmd"))
    shutil.copy(w.opts.exe, folder)
    windows_folder = w.windows_folder() + "\\Program Files (x86)\\Velmora"
    script = windows_folder + "\\register-eventlog.cmd"
    to_check = f'To check: reg query "{EVENT_SOURCE_KEY}"'

    def show(args, rc, out):
        print(f"   register-eventlog.cmd {' '.join(args)} ({rc}):\n      "
              + out.strip().replace("\n", "\n      "), flush=True)

    def query():
        return w.run_helper(["reg", "query", EVENT_SOURCE_KEY], w.folder)

    rc, out = run_register_script(w, folder)
    show([], rc, out)
    check_equal(rc, 0, "registering")
    for said in (f'"{windows_folder}\\autostartup.exe" as its message file', to_check,
                 f'To remove: from a Command Prompt started with Run as administrator: "{script}" /u'):
        check(said in out, f"registering does not say {said!r}")
    rc, out = query()
    check_equal(rc, 0, "the source's key")
    print("   " + out.strip().replace("\n", "\n   "), flush=True)
    values = {line.split()[0]: line.split(None, 2)[1:] for line in out.splitlines()
              if line.startswith("    ")}
    check_equal(values.get("EventMessageFile"), ["REG_EXPAND_SZ", windows_folder + "\\autostartup.exe"],
                "EventMessageFile")
    check_equal(values.get("TypesSupported"), ["REG_DWORD", "0x7"], "TypesSupported")

    rc, out = run_register_script(w, folder, "/u")
    show(["/u"], rc, out)
    check_equal(rc, 0, "removing")
    check("Removed the event source autostartup" in out and to_check in out, "what removing says")
    check(query()[0] != 0, "the source's key is still there after /u")
    rc, out = run_register_script(w, folder, "/u")
    check_equal(rc, 0, "removing what is not there")
    check("not registered" in out, f"removing what is not there says {out!r}")
    rc, out = run_register_script(w, folder, "/x")
    check_equal(rc, 2, "an unknown argument")
    check(out.startswith("usage: register-eventlog.cmd [/u]"), f"an unknown argument gives {out!r}")

    for caller, line in CALLER_LINES.items():
        rc, _ = run_register_script(w, folder, command_line=line.format(script=script))
        check_equal(rc, 0, f"registering from {caller}")
        print(f"   from {caller}: registered without waiting for a key", flush=True)
    for starter, line in EXPLORER_LINES.items():
        rc, out = run_register_script_waiting(w, folder, line.format(script=script))
        check_equal(rc, 0, f"registering after {starter}")
        check(to_check in out, f"after {starter} it does not say how to check")
        print(f"   after {starter}: registered, then waited for a key", flush=True)
    check_equal(run_register_script(w, folder, "/u")[0], 0, "removing again")

    # Without the program beside it: nothing registered, and the reason stays on the screen.
    alone = w.path("Program Files (x86)", "Velmora (copy)")
    os.makedirs(alone)
    shutil.copy(REGISTER_SCRIPT, os.path.join(alone, "register-eventlog.cmd"))
    alone_script = windows_folder + " (copy)\\register-eventlog.cmd"
    rc, out = run_register_script_waiting(w, alone, EXPLORER_LINES["a double-click"].format(script=alone_script))
    show([], rc, out)
    check_equal(rc, 1, "registering without the program")
    check(f'there is no "{windows_folder} (copy)\\autostartup.exe"' in out, "the missing program not named")
    check(query()[0] != 0, "a source registered without its program")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--exe")
    parser.add_argument("--server")
    parser.add_argument("--driver")
    parser.add_argument("--data-check")
    parser.add_argument("--log-writer")
    parser.add_argument("--format-check")
    parser.add_argument("--profile-check")
    parser.add_argument("--edit-check")
    parser.add_argument("--clock-check")
    parser.add_argument("--work")
    parser.add_argument("names", nargs="*")
    opts = parser.parse_args()
    if opts.list:
        print("\n".join(SCENARIOS))
        return 0
    failed = 0
    for name in opts.names or list(SCENARIOS):
        print(f"== {name}", flush=True)
        began = time.monotonic()
        try:
            with World(opts, name) as w:
                SCENARIOS[name](w)
            print(f"   passed in {time.monotonic() - began:.1f} s", flush=True)
        except Exception as e:  # report every kind of failure as this scenario's
            failed += 1
            print(f"   FAILED: {type(e).__name__}: {e}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
