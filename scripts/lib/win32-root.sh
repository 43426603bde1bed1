#!/usr/bin/env bash
# The 32-bit Windows root: a Debian chroot holding Wine with its 32-bit part,
# where the 32-bit build runs end to end. This kernel runs no 32-bit ELF
# program itself, so binfmt_misc hands them to the root's qemu-i386 (from
# bookworm-backports: bookworm's own qemu takes a minute per Wine start).
# wine32 never goes onto the host: it would break the host's wine.
#
#   win32-root.sh ensure            make the root unless it is there; register qemu
#   win32-root.sh run CMD [ARG...]  run CMD inside it, in the current directory,
#                                   with /proc, /dev, /sys and this checkout mounted
#                                   in a private mount namespace (gone with CMD)
#
# The root lives in $AUTOSTARTUP_WIN32_ROOT (default /var/cache/autostartup/win32-root).
# Nothing of the host is mounted in it outside a running command, so deleting it
# deletes only the root.
set -euo pipefail

ROOT=${AUTOSTARTUP_WIN32_ROOT:-/var/cache/autostartup/win32-root}
CHECKOUT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# What the root holds; a root made for other lists is made again.
QEMU_PACKAGES="qemu-user-static"   # from bookworm-backports
WINE_PACKAGES="wine wine32 wine64 xvfb python3"
root_contents() { echo "$WINE_PACKAGES $QEMU_PACKAGES/bookworm-backports"; }
READY=$ROOT/.autostartup-root

die() { echo "win32-root: $*" >&2; exit 1; }

# The Debian mirror the host itself uses, read from its apt sources.
host_mirror() {
    local uri
    uri=$(grep -h -E '^[[:space:]]*URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null |
          awk '{print $2}' | grep -v -E 'security|debian-security' | head -n1 || true)
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
              /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || die "no Debian mirror found in the host's apt sources"
    echo "${uri%/}"
}

# Runs a command inside the root with /proc, /dev and /sys mounted for it alone.
enter() {
    local dir=$1; shift
    unshare --mount --propagation private -- /bin/sh -euc '
        root=$1; checkout=$2; dir=$3; shift 3
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount -t sysfs sysfs "$root/sys"
        mkdir -p "$root$checkout"
        mount --bind "$checkout" "$root$checkout"
        exec chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/root \
            LANG=C.UTF-8 ${TERM:+TERM=$TERM} /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$dir" "$@"
    ' sh "$ROOT" "$CHECKOUT" "$dir" "$@"
}

# Hands i386 ELF programs to the root's qemu-i386; "F" opens it now, so it also
# serves inside the chroot.
register_qemu() {
    local binfmt=/proc/sys/fs/binfmt_misc
    local qemu=$ROOT/usr/bin/qemu-i386-static
    [ -x "$qemu" ] || die "no $qemu in the root"
    if [ ! -e "$binfmt/register" ]; then
        mount -t binfmt_misc binfmt_misc "$binfmt" || die "cannot mount binfmt_misc on $binfmt"
    fi
    if [ -e "$binfmt/qemu-i386" ]; then
        if grep -q "interpreter $qemu\$" "$binfmt/qemu-i386" && grep -q '^flags: .*F' "$binfmt/qemu-i386"; then
            return 0
        fi
        echo -1 >"$binfmt/qemu-i386"
    fi
    # An i386 ELF program: ELF magic, 32-bit class, little-endian, version 1
    # (OS ABI ignored), executable or shared object (type 2 or 3),
    # machine 3 (EM_386).
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf ':qemu-i386:M::%s:%s:%s:F\n' "$magic" "$mask" "$qemu" >"$binfmt/register" ||
        die "cannot register qemu-i386 with binfmt_misc"
}

make_root() {
    [ "$(id -u)" -eq 0 ] || die "making the root needs root"
    local mirror; mirror=$(host_mirror)
    echo "win32-root: making $ROOT from $mirror (a few minutes, once)"
    command -v debootstrap >/dev/null || {
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
    } || die "cannot install debootstrap"
    rm -rf "$ROOT"
    mkdir -p "$(dirname "$ROOT")"
    local began=$SECONDS
    debootstrap --variant=minbase bookworm "$ROOT" "$mirror" >"$ROOT.debootstrap.log" 2>&1 ||
        die "debootstrap failed; see $ROOT.debootstrap.log"
    echo "win32-root: base system in $((SECONDS - began)) s"
    cat >"$ROOT/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $mirror bookworm-backports main
SOURCES
    # The host's apt settings (the mirror may serve dated snapshots, for one).
    cp /etc/apt/apt.conf.d/* "$ROOT/etc/apt/apt.conf.d/" 2>/dev/null || true
    began=$SECONDS
    # shellcheck disable=SC2086  # one word per package
    enter / sh -ec '
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends -t bookworm-backports "$@"
    ' sh $QEMU_PACKAGES >"$ROOT.apt.log" 2>&1 || die "installing qemu-user-static failed; see $ROOT.apt.log"
    register_qemu
    # shellcheck disable=SC2086  # one word per package
    enter / sh -ec '
        export DEBIAN_FRONTEND=noninteractive
        dpkg --add-architecture i386
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "$@"
        apt-get clean
    ' sh $WINE_PACKAGES >>"$ROOT.apt.log" 2>&1 || die "installing Wine failed; see $ROOT.apt.log"
    echo "win32-root: Wine and its 32-bit part in $((SECONDS - began)) s"
    root_contents >"$READY"
}

ensure() {
    if [ ! -f "$READY" ] || [ "$(cat "$READY")" != "$(root_contents)" ]; then
        make_root
    else
        echo "win32-root: reusing $ROOT"
    fi
    register_qemu
}

case ${1:-} in
    ensure) ensure ;;
    run)
        shift
        [ $# -gt 0 ] || die "usage: $0 run CMD [ARG...]"
        [ -f "$READY" ] || die "no root at $ROOT: run '$0 ensure' first"
        enter "$PWD" "$@"
        ;;
    *) echo "usage: $0 ensure | run CMD [ARG...]" >&2; exit 2 ;;
esac
