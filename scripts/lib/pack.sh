# Packs a release zip, and a release's Windows Installer package, the same way every time.
#
#   pack_zip ZIP DIR EPOCH FILE...   DIR's FILEs, in this order, into ZIP, every
#                                    entry dated EPOCH (seconds since 1970, UTC)
#
# A zip keeps times in two-second steps and rounds an odd second up, so the
# entries are dated the even second at or before EPOCH: never after the commit.
pack_zip() {
    local zip=$1 dir=$2 epoch=$3
    shift 3
    local even=$(( epoch / 2 * 2 ))
    (
        cd "$dir"
        chmod 644 "$@"
        touch -d "@$even" "$@"
        # Fixed entry order, no extra attributes; zip stores local time, so UTC.
        TZ=UTC zip -q -X -D "$zip" "$@"
    )
}

# Builds a release's Windows Installer package the same way every time.
#
#   pack_msi MSI ARCH VERSION DIR EPOCH   the package for ARCH (win32 or win64) of
#                                         DIR's autostartup.exe and autostartup-setup.dll
#                                         (its custom actions, of the same build),
#                                         dated EPOCH
#
# The product code and the package code follow from one digest of all that makes
# the package: the two files, the package's source, the icon, this script, the
# version and the build. So a package changed in any way is another product, and
# never meets an installed one of its code with other contents (1638). wixl takes
# every time from the clock, so the clock is stopped at EPOCH while it runs.
pack_msi() {
    local msi=$1 arch=$2 version=$3 dir=$4 epoch=$5
    local exe=$dir/autostartup.exe dll=$dir/autostartup-setup.dll wxs res file
    res=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../res" && pwd)
    wxs=$res/autostartup.wxs
    for file in "$exe" "$dll"; do
        [ -f "$file" ] || { echo "pack_msi: no $file" >&2; return 1; }
    done
    local codes
    codes=$(python3 - "$arch" "$version" "$exe" "$dll" "$wxs" "$res/main.ico" "${BASH_SOURCE[0]}" <<'PY'
import hashlib, sys, uuid
arch, version, *paths = sys.argv[1:]
sha256 = lambda data: hashlib.sha256(data).hexdigest()
# One line for each input, in a fixed order.
inputs = [f"arch {arch}", f"version {version}"] + [f"file {sha256(open(p, 'rb').read())}" for p in paths]
whole = sha256("\n".join(inputs).encode())
code = lambda namespace, name: str(uuid.uuid5(uuid.UUID(namespace), name)).upper()
components = "6AD4171F-D10D-432B-A788-8D8D2A1AE877"
# The product and the package from the one digest, each in a namespace of its own.
print(code("0C0E2D27-5C6B-4F0E-9A53-2A7B3D1F6E41", whole),
      code("B7F1A9C4-3E2D-4B86-8F15-6D0A9E7C2B58", whole),
      # Components keep their codes across versions: each build's own, so the two never share one.
      code(components, f"component program {arch}"), code(components, f"component startup {arch}"),
      code(components, f"component startup shortcut {arch}"))
PY
)
    local product package program startup shortcut
    read -r product package program startup shortcut <<<"$codes"
    # wixl finds its files only by relative names: all it packs side by side.
    [[ $msi == /* ]] || msi=$PWD/$msi
    local stage
    stage=$(mktemp -d)
    cp "$exe" "$dll" "$res/main.ico" "$stage/"
    # The cabinet keeps each file's time: the commit's, as in the zips.
    touch -d "@$epoch" "$stage"/*
    local platform=Intel clock upgrade
    upgrade=$(sed -n 's/.*UpgradeCode="\([-0-9A-F]*\)".*/\1/p' "$wxs")
    [ "$arch" = win32 ] || platform=x64
    clock=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
    (
        cd "$stage"
        TZ=UTC faketime -f "$clock" wixl -a "${platform/Intel/x86}" -o "$msi" \
            -D Arch="$arch" -D Version="$version" -D ProductCode="$product" \
            -D ProgramGuid="$program" -D StartupGuid="$startup" -D ShortcutGuid="$shortcut" "$wxs"
    ) || { rm -rf "$stage"; return 1; }
    rm -rf "$stage"
    # SERVERDIR and CRASHWATCH reach an install started without elevation only as secure
    # properties; wixl writes that list itself (the upgrade's properties) and takes no addition.
    local secure
    secure=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^SecureCustomProperties\t//p')
    secure="${secure:+$secure;}SERVERDIR;CRASHWATCH"
    # What wixl gets wrong, put right in its tables: it writes an expandable value as a plain
    # string and drops IncludeMaximum (so the other build of this version would stay beside
    # this one); and it makes the package code up afresh each time.
    TZ=UTC faketime -f "$clock" msibuild "$msi" \
        -q "UPDATE \`Registry\` SET \`Value\` = '#%[#autostartup.exe]' WHERE \`Name\` = 'EventMessageFile'" \
        -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'OLDERFOUND'" \
        -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMin\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`)
            VALUES ('{$upgrade}', '0.0.0', '$version', 768, 'OLDERFOUND')" \
        -q "DELETE FROM \`Property\` WHERE \`Property\` = 'SecureCustomProperties'" \
        -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('SecureCustomProperties', '$secure')" \
        -s "Fax Auto Startup $version ($arch)" "The autostartup developers" "$platform;1033" "{$package}"
}
