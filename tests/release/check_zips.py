#!/usr/bin/env python3
"""Checks a release folder's zips: names, the two files in a fixed order, the programs as
released, the guide in CR LF naming the commit, every time the commit's.

    check_zips.py DIST VERSION SOURCE_DATE_EPOCH COMMIT
"""
import datetime
import os
import sys
import zipfile


def fail(message):
    sys.exit(f"release check: {message}")


def main():
    dist, version, epoch, commit = sys.argv[1:5]
    stamp = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    # Zip times have two-second steps.
    expected_time = (stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second // 2 * 2)
    for arch in ("win32", "win64"):
        for signed in ("", "signed/"):
            name = f"autostartup-{version}-{arch}{'-signed' if signed else ''}.zip"
            path = os.path.join(dist, name)
            if not os.path.exists(path):
                fail(f"no {name}")
            with zipfile.ZipFile(path) as z:
                entries = z.infolist()
                print(f"{name}:")
                for e in entries:
                    print(f"  {e.file_size:8d}  {datetime.datetime(*e.date_time)}  {e.filename}")
                if [e.filename for e in entries] != ["autostartup.exe", "README.TXT"]:
                    fail(f"{name} holds {[e.filename for e in entries]}")
                for e in entries:
                    if e.date_time != expected_time:
                        fail(f"{name}: {e.filename} dated {e.date_time}, not the commit's {expected_time}")
                    if e.extra:
                        fail(f"{name}: {e.filename} carries extra attributes")
                with open(os.path.join(dist, signed + arch, "autostartup.exe"), "rb") as f:
                    if z.read("autostartup.exe") != f.read():
                        fail(f"{name}: the program is not the one released beside it")
                guide = z.read("README.TXT")
                if guide.count(b"\n") != guide.count(b"\r\n") or not guide.endswith(b"\r\n"):
                    fail(f"{name}: the guide's lines do not all end in CR LF")
                text = guide.decode("cp1252")
                for needed in (f"Version {version}, built from commit {commit}.", "Exit codes",
                               "Files it reads and writes", "Log-off and shut-down", "/P", "/B",
                               "Autostart is closing down with Windows...", "One instance per role"):
                    if needed not in text:
                        fail(f"{name}: the guide lacks {needed!r}")
    print("zips: names, entries, programs, guide and times as they should be")


if __name__ == "__main__":
    main()
