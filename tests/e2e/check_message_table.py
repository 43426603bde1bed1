#!/usr/bin/env python3
"""Fails unless the program carries a message table with exactly the ids of res/events.mc,
as windres reads it back out of the .exe.

    check_message_table.py WINDRES EXE EVENTS_MC
"""
import re
import subprocess
import sys


def main():
    windres, exe, mc = sys.argv[1:4]
    rc = subprocess.run([windres, "-i", exe, "-O", "rc"], capture_output=True, text=True, check=True).stdout
    found = re.search(r"RT_MESSAGETABLE \*/\s*BEGIN(.*?)END", rc, re.S)
    if not found:
        sys.exit(f"{exe}: no message table")
    words = [int(w, 16) for w in re.findall(r"0x([0-9a-f]+)L", found.group(1))]
    # MESSAGE_RESOURCE_DATA: the number of blocks, then each block's lowest id,
    # highest id and offset; windres shows the bytes as 32-bit words.
    blocks = words[0]
    ids = []
    for b in range(blocks):
        low, high = words[1 + 3 * b], words[2 + 3 * b]
        ids += range(low, high + 1)
    with open(mc) as f:
        wanted = [int(i) for i in re.findall(r"^MessageId=(\d+)", f.read(), re.M)]
    if ids != wanted:
        sys.exit(f"{exe}: message table ids {ids}, res/events.mc has {wanted}")
    print(f"{exe}: message table with {len(ids)} messages, ids {ids[0]} to {ids[-1]}")


if __name__ == "__main__":
    main()
