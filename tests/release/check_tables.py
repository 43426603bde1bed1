#!/usr/bin/env python3
"""A release's Windows Installer package, read from its tables (msiinfo) against the rules that
Windows' validation and an administrator's deployment hold it to: the custom actions (the setup
DLL's three, of the build's own machine, each entry point exported; no script; no "no
impersonation" outside a deferred action), the Startup shortcut (kept by a value of the user's,
its target named by its folder), the remembered crash-watch choice, the secure properties, what
Apps and features shows, the launch conditions and the places in the sequences. Every rule
broken is told, each on a line "PACKAGE: RULE: what is wrong"; the exit code is 1 then.

    check_tables.py PACKAGE.msi ARCH [--dll FILE] [--icon FILE]

ARCH is win32 or win64; --dll and --icon name the files the package must hold.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

MANUFACTURER = "The autostartup developers"
NAMES = {"win32": "Fax Auto Startup (32-bit)", "win64": "Fax Auto Startup (64-bit)"}
MACHINES = {"win32": 0x14C, "win64": 0x8664}

# Custom action type bits.
DLL, EXE, JSCRIPT, VBSCRIPT, SET_PROPERTY = 1, 2, 5, 6, 51
IGNORE, IN_SCRIPT, NO_IMPERSONATE = 0x40, 0x400, 0x800
# The setup DLL's entry points: each action calls the one of its own name.
DLL_ACTIONS = {
    "CheckServerDir": DLL | IGNORE,
    "EndCopies": DLL | IGNORE,
    "StartCopies": DLL | IGNORE | IN_SCRIPT | NO_IMPERSONATE,
}
HKCU, HKLM = 1, 2
REGISTRY_KEY_PATH = 0x4  # a component's attribute: its key path is a Registry row
SECURE = {"SERVERDIR", "CRASHWATCH"}
LAUNCH_CONDITIONS = {
    "NOT NEWERFOUND OR Installed": "A newer version of Fax Auto Startup is already installed",
    "SERVERDIR OR Installed": "Name the fax server's folder: msiexec /i PACKAGE.msi SERVERDIR=",
    "Installed OR SERVERDIROK": "SERVERDIR must be a local folder that holds FAXSERVER.EXE",
}
# (action, condition, [(before it, after it)] in InstallExecuteSequence); the UI sequence's
# CheckServerDir below.
EXECUTE_PLACES = [
    ("CheckServerDir", "NOT Installed", ["RememberedServerDir", "RememberedNoCrashWatch", "NoCrashWatch"],
     ["LaunchConditions"]),
    ("InstallLocation", "", ["CostFinalize"], ["RegisterProduct", "PublishProduct"]),
    ("EndCopies", 'NOT Installed OR REMOVE ~= "ALL"', ["CostFinalize"], ["RemoveExistingProducts"]),
    ("StartCopies", 'StartCopies AND NOT Installed AND NOT REMOVE ~= "ALL"', ["InstallFiles", "CreateShortcuts"], ["InstallFinalize"]),
    # The common Startup folder named by hand only where it lies under ProgramData.
    ("CommonStartup", "VersionNT >= 600", [], ["CostFinalize"]),
]
UI_PLACES = [EXECUTE_PLACES[0]]


def table(msi, name):
    """[{column: text}] of a table; [] for a table the package lacks."""
    # A table of streams (Binary, Icon) is also written out as files where msiinfo runs.
    with tempfile.TemporaryDirectory() as scratch:
        out = subprocess.run(["msiinfo", "export", os.path.abspath(msi), name], capture_output=True,
                             check=False, cwd=scratch)
    lines = out.stdout.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
    if out.returncode != 0 or len(lines) < 3:
        return []
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def stream(msi, name):
    out = subprocess.run(["msiinfo", "extract", msi, name], capture_output=True, check=False)
    return out.stdout if out.returncode == 0 else None


def pe_facts(data):
    """(machine, is a DLL, exported names) of a PE file; None for anything else."""
    try:
        if data[:2] != b"MZ":
            return None
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            return None
        machine, sections, _, _, _, optional_size, characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        export_rva = struct.unpack_from("<I", data, optional + (96 if magic == 0x10B else 112))[0]
        table_at = optional + optional_size
        spans = [struct.unpack_from("<IIII", data, table_at + 40 * i + 8) for i in range(sections)]

        def offset(rva):
            for size, address, raw_size, raw_at in spans:
                if address <= rva < address + max(size, raw_size):
                    return rva - address + raw_at
            raise ValueError(f"RVA {rva:#x} in no section")

        names = set()
        if export_rva:
            at = offset(export_rva)
            count, names_rva = struct.unpack_from("<I", data, at + 24)[0], struct.unpack_from("<I", data, at + 32)[0]
            for i in range(count):
                name_at = offset(struct.unpack_from("<I", data, offset(names_rva) + 4 * i)[0])
                names.add(data[name_at:data.index(b"\0", name_at)].decode("latin-1"))
        return machine, bool(characteristics & 0x2000), names
    except (struct.error, ValueError):
        return None


def check(msi, arch, dll_file, icon_file):
    problems = []

    def fault(rule, text):
        problems.append((rule, text))

    def read(path):
        with open(path, "rb") as f:
            return f.read()

    actions = {row["Action"]: row for row in table(msi, "CustomAction")}
    binaries = {row["Name"] for row in table(msi, "Binary")}
    properties = {row["Property"]: row["Value"] for row in table(msi, "Property")}
    sequences = {name: {row["Action"]: row for row in table(msi, name)}
                 for name in ("InstallExecuteSequence", "InstallUISequence")}

    # Every custom action: no script, a DLL's code from the Binary table, and "no
    # impersonation" only where it means something, on a deferred action (ICE68).
    for name, row in sorted(actions.items()):
        kind = int(row["Type"])
        base = kind & 0x3F
        if kind & 0x7 in (JSCRIPT, VBSCRIPT):
            fault("custom-actions", f"{name} (type {kind}) is a script")
        if kind & NO_IMPERSONATE and not kind & IN_SCRIPT:
            fault("custom-actions", f"{name} (type {kind}) is not deferred but marked no impersonation")
        if base == DLL and row["Source"] not in binaries:
            fault("custom-actions", f"{name}'s DLL {row['Source']!r} is not in the Binary table")
        if base not in (DLL, SET_PROPERTY):
            fault("custom-actions", f"{name} (type {kind}) is neither a DLL's entry point nor a property set")

    # The setup DLL's three actions, all from the one binary, of this build's machine.
    sources = set()
    for name, kind in DLL_ACTIONS.items():
        row = actions.get(name)
        if row is None:
            fault("setup-dll", f"no custom action {name}")
            continue
        if int(row["Type"]) != kind or row["Target"] != name:
            fault("setup-dll", f"{name} is type {row['Type']} calling {row['Target']!r}, not type {kind} calling {name!r}")
        sources.add(row["Source"])
    if len(sources) != 1:
        fault("setup-dll", f"the DLL's actions call {sorted(sources)}, not one DLL")
    for source in sources & binaries:
        data = stream(msi, "Binary." + source) or b""
        facts = pe_facts(data)
        if facts is None:
            fault("setup-dll", f"the Binary {source} is not a program file")
            continue
        machine, is_dll, exports = facts
        if machine != MACHINES[arch] or not is_dll:
            fault("setup-dll", f"the Binary {source} is a {'DLL' if is_dll else 'program'} for machine "
                               f"{machine:#x}, not a DLL for {arch} ({MACHINES[arch]:#x})")
        missing = sorted(set(DLL_ACTIONS) - exports)
        if missing:
            fault("setup-dll", f"the Binary {source} exports no {', '.join(missing)}")
        if dll_file and data != read(dll_file):
            fault("setup-dll", f"the Binary {source} is not {dll_file}")

    # The shortcut: its component kept by a value under HKCU (ICE43), its target named by the
    # folder, not by another component's file (ICE69).
    components = {row["Component"]: row for row in table(msi, "Component")}
    registry = {row["Registry"]: row for row in table(msi, "Registry")}
    features = {}
    for row in table(msi, "FeatureComponents"):
        features.setdefault(row["Component_"], set()).add(row["Feature_"])
    shortcuts = table(msi, "Shortcut")
    if not shortcuts:
        fault("shortcut", "no shortcut")
    for row in shortcuts:
        if "[#" in row["Target"] or row["Target"] != "[SERVERDIR]autostartup.exe":
            fault("shortcut", f"{row['Shortcut']} targets {row['Target']!r}, not [SERVERDIR]autostartup.exe")
        component = components.get(row["Component_"], {})
        key = registry.get(component.get("KeyPath"))
        if not int(component.get("Attributes") or 0) & REGISTRY_KEY_PATH or key is None or key["Root"] != str(HKCU):
            fault("shortcut", f"{row['Shortcut']}'s component {row['Component_']} is kept by "
                              f"{component.get('KeyPath')!r}, not by a registry value under HKCU")

    # What the crash watch's choice is remembered by: the value OLDSTARTUP reads, written by a
    # component of the shortcut's feature.
    search = {row["Property"]: row["Signature_"] for row in table(msi, "AppSearch")}
    locators = {row["Signature_"]: row for row in table(msi, "RegLocator")}
    locator = locators.get(search.get("OLDSTARTUP"))
    shortcut_features = set().union(*(features.get(row["Component_"], set()) for row in shortcuts))
    writers = [row for row in registry.values() if locator is not None and
               (row["Root"], row["Key"].rstrip("\\"), row["Name"]) ==
               (locator["Root"], locator["Key"].rstrip("\\"), locator["Name"])]
    if locator is None or locator["Root"] != str(HKLM):
        fault("remembered", f"OLDSTARTUP is read from {locator!r}, not from a value under HKLM")
    elif not any(features.get(row["Component_"], set()) & shortcut_features for row in writers):
        fault("remembered", f"no component of the shortcut's feature {sorted(shortcut_features)} writes "
                            f"{locator['Key']}\\{locator['Name']}")

    # The properties a start without elevation passes on to the install.
    secure = set(properties.get("SecureCustomProperties", "").split(";"))
    wanted = SECURE | {row["ActionProperty"] for row in table(msi, "Upgrade")}
    if not wanted <= secure:
        fault("secure", f"SecureCustomProperties lacks {';'.join(sorted(wanted - secure))}")

    # Apps and features.
    if properties.get("Manufacturer") != MANUFACTURER:
        fault("arp", f"Manufacturer is {properties.get('Manufacturer')!r}, not {MANUFACTURER!r}")
    if properties.get("ProductName") != NAMES[arch]:
        fault("arp", f"ProductName is {properties.get('ProductName')!r}, not {NAMES[arch]!r}")
    if not properties.get("ARPCOMMENTS"):
        fault("arp", "no ARPCOMMENTS")
    icons = {row["Name"] for row in table(msi, "Icon")}
    icon = properties.get("ARPPRODUCTICON")
    if icon not in icons:
        fault("arp", f"ARPPRODUCTICON {icon!r} names no Icon of {sorted(icons)}")
    elif icon_file and stream(msi, "Icon." + icon) != read(icon_file):
        fault("arp", f"the Icon {icon} is not {icon_file}")
    location = actions.get("InstallLocation", {})
    if (location.get("Type"), location.get("Source"), location.get("Target")) != \
            (str(SET_PROPERTY), "ARPINSTALLLOCATION", "[SERVERDIR]"):
        fault("arp", f"InstallLocation is {location!r}, not ARPINSTALLLOCATION set to [SERVERDIR]")

    # The launch conditions, each on one line (Wine takes a line break for an error and lets it pass).
    conditions = {row["Condition"]: row["Description"] for row in table(msi, "LaunchCondition")}
    if set(conditions) != set(LAUNCH_CONDITIONS):
        fault("launch", f"the launch conditions are {sorted(conditions)}, not {sorted(LAUNCH_CONDITIONS)}")
    for condition, words in LAUNCH_CONDITIONS.items():
        if condition in conditions and not conditions[condition].startswith(words):
            fault("launch", f"{condition!r} says {conditions[condition]!r}")

    # The places: each action between those it must follow and precede, and no custom action
    # past InstallFinalize, where it would run after the install.
    for name, places in (("InstallExecuteSequence", EXECUTE_PLACES), ("InstallUISequence", UI_PLACES)):
        sequence = {action: int(row["Sequence"]) for action, row in sequences[name].items()}
        for action, condition, after, before in places:
            row = sequences[name].get(action)
            if row is None:
                fault("sequence", f"{action} is not in {name}")
                continue
            if row["Condition"] != condition:
                fault("sequence", f"{name}'s {action} runs on {row['Condition']!r}, not {condition!r}")
            for other in after:
                if other not in sequence or sequence[other] >= sequence[action]:
                    fault("sequence", f"{name}'s {action} ({sequence[action]}) is not after {other} "
                                      f"({sequence.get(other)})")
            for other in before:
                if other not in sequence or sequence[other] <= sequence[action]:
                    fault("sequence", f"{name}'s {action} ({sequence[action]}) is not before {other} "
                                      f"({sequence.get(other)})")
        if name == "InstallExecuteSequence":
            late = sorted(a for a in actions if a in sequence and sequence[a] >= sequence.get("InstallFinalize", 0))
            if late:
                fault("sequence", f"{', '.join(late)} past InstallFinalize")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("msi")
    parser.add_argument("arch", choices=sorted(NAMES))
    parser.add_argument("--dll")
    parser.add_argument("--icon")
    opts = parser.parse_args()
    problems = check(opts.msi, opts.arch, opts.dll, opts.icon)
    shown = os.path.basename(opts.msi)
    for rule, text in problems:
        print(f"{shown}: {rule}: {text}")
    if not problems:
        print(f"{shown}: its tables keep every rule")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
