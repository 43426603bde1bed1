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
#   pack_msi MSI ARCH VERSION DIR EPOCH   the package of DIR's autostartup.exe for
#                                         ARCH (win32 or win64), dated EPOCH
#
# The product code follows from the version and the program, the package code
# from the package's whole input; wixl takes every time from the clock, so the
# clock is stopped at EPOCH while it runs.
pack_msi() {
    local msi=$1 arch=$2 version=$3 dir=$4 epoch=$5
    local exe=$dir/autostartup.exe wxs res
    res=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../res" && pwd)
    wxs=$res/autostartup.wxs
    local codes
    codes=$(python3 - "$arch" "$version" "$exe" "$wxs" "$res/end-running-copies.js" <<'PY'
import hashlib, sys, uuid
arch, version, exe, wxs, script = sys.argv[1:]
ns = uuid.UUID("6AD4171F-D10D-432B-A788-8D8D2A1AE877")
digest = lambda path: hashlib.sha256(open(path, "rb").read()).hexdigest()
product = f"{arch} {version} {digest(exe)}"
name = lambda what: str(uuid.uuid5(ns, what)).upper()
# Components keep their codes across versions: each build's own, so the two never share one.
print(name(f"product {product}"), name(f"package {product} {digest(wxs)} {digest(script)}"),
      name(f"component program {arch}"), name(f"component startup {arch}"))
PY
)
    local product package program startup
    read -r product package program startup <<<"$codes"
    # wixl finds its files only by relative names: the program and the script side by side.
    [[ $msi == /* ]] || msi=$PWD/$msi
    local stage
    stage=$(mktemp -d)
    cp "$exe" "$res/end-running-copies.js" "$stage/"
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
            -D ProgramGuid="$program" -D StartupGuid="$startup" "$wxs"
    ) || { rm -rf "$stage"; return 1; }
    rm -rf "$stage"
    # What wixl gets wrong, put right in its tables: it writes an expandable value as a plain
    # string and drops IncludeMaximum (so the other build of this version would stay beside
    # this one); and it makes the package code up afresh each time.
    TZ=UTC faketime -f "$clock" msibuild "$msi" \
        -q "UPDATE \`Registry\` SET \`Value\` = '#%[#autostartup.exe]' WHERE \`Name\` = 'EventMessageFile'" \
        -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'OLDERFOUND'" \
        -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMin\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`)
            VALUES ('{$upgrade}', '0.0.0', '$version', 768, 'OLDERFOUND')" \
        -s "Fax Auto Startup $version ($arch)" autostartup "$platform;1033" "{$package}"
}
