#!/usr/bin/env bash
# Checks the release: each Windows build gives the same bytes in a second
# folder; a release made into a scratch folder holds what it should; a copy
# signed with a throwaway certificate verifies and behaves as the unsigned one
# under Wine; both Windows Installer packages keep the rules of their tables, take a
# product code of their own from all that makes them, and install, upgrade and remove under Wine;
# unreleased changelog entries are refused, but for a snapshot named for its commit. A commit
# with such entries is itself released as a snapshot, and checked as one. Run by scripts/test
# after the end-to-end tests (it needs their builds).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/setup.sh
ensure_packages zip openssl osslsigncode wixl msitools faketime

fail() { echo "release check: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# 1. The same tree, another build folder: the same bytes, the program's and the
# package's custom-action DLL's.
for arch in win64 win32; do
    again=build/repro/$arch
    rm -rf "$again"
    cmake --preset "$arch" -B "$again" >/dev/null
    cmake --build "$again" --target autostartup autostartup_setup -j "$(nproc)" >/dev/null
    for file in src/autostartup.exe src/installer/autostartup-setup.dll; do
        sha256sum "build/$arch/$file" "$again/$file"
        cmp "build/$arch/$file" "$again/$file" || fail "$arch: two builds of one tree differ in ${file##*/}"
    done
    echo "$arch: the same bytes from two build folders"
done

# 2. Zip times: an odd second (the commit of the moment may have either) is
# dated the even second before it, an even one as it is.
source scripts/lib/pack.sh
mkdir "$scratch/pack"
echo one > "$scratch/pack/a.txt"
echo two > "$scratch/pack/b.txt"
for epoch in 1797467649 1797467648; do
    rm -f "$scratch/pack.zip"
    pack_zip "$scratch/pack.zip" "$scratch/pack" "$epoch" b.txt a.txt
    python3 - "$scratch/pack.zip" "$epoch" <<'PY' || fail "zip times for $epoch"
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
want = (2026, 12, 17, 0, 34, 8)
got = [(e.filename, e.date_time) for e in z.infolist()]
if got != [("b.txt", want), ("a.txt", want)]:
    sys.exit(f"epoch {sys.argv[2]}: {got}, wanted both dated {want}, b.txt first")
PY
done
echo "zip times: odd and even seconds as they should be"

# 3. A build folder whose first configure found no compiler is configured afresh.
tools_only=$scratch/tools-only
mkdir "$tools_only"
ln -s "$(command -v cmake)" "$(command -v make)" "$tools_only/"
poisoned=build/poisoned
rm -rf "$poisoned"
(PATH=$tools_only; configure_preset win64 "$poisoned") >/dev/null 2>&1 && fail "a configure without a compiler succeeded"
configure_preset win64 "$poisoned"
grep -q '^CMAKE_CXX_FLAGS_MINSIZEREL:STRING=-Os -DNDEBUG$' "$poisoned/CMakeCache.txt" ||
    fail "a folder first configured without a compiler kept that cache"
rm -rf "$poisoned"
echo "a build folder poisoned by a configure without a compiler: configured afresh"

# 4. A throwaway code-signing certificate; its password goes to openssl and to
# the release alone, never to this script's other programs (Wine among them).
password="throwaway-$RANDOM$RANDOM"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=autostartup release check" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$scratch/key.pem" -out "$scratch/cert.pem" 2>/dev/null
AUTOSTARTUP_SIGN_PASSWORD=$password openssl pkcs12 -export -inkey "$scratch/key.pem" \
    -in "$scratch/cert.pem" -out "$scratch/cert.pfx" -passout env:AUTOSTARTUP_SIGN_PASSWORD

# Stand-ins first on PATH record the environment each program of the release
# starts with, then run the real one.
wrappers=$scratch/wrappers
mkdir "$wrappers" "$scratch/environments"
cat > "$wrappers/record" <<'SH'
#!/bin/sh
env > "$RECORD_DIR/${0##*/}.$$"
PATH=$REAL_PATH exec "${0##*/}" "$@"
SH
chmod +x "$wrappers/record"
for tool in git cmake python3 zip osslsigncode sha256sum mktemp dpkg-query faketime; do
    ln -s record "$wrappers/$tool"
done

# 5. The release, signed, with compiler flags in the environment that would
# change the bytes. From this tree when everything is committed (then it also
# compares with the tested builds); else from a clone of the last commit.
source_tree=.
if [ -n "$(git status --porcelain)" ]; then
    echo "uncommitted changes: releasing the last commit from a clone"
    git clone -q . "$scratch/clone"
    source_tree=$scratch/clone
fi
version=$(sed -n 's/^project(autostartup VERSION \([0-9.]*\) .*/\1/p' "$source_tree/CMakeLists.txt")
epoch=$(git -C "$source_tree" log -1 --format=%ct)
commit=$(git -C "$source_tree" rev-parse HEAD)
# Whether the commit's changelog has entries not yet under a version, as the release itself
# judges it: asked to write into a folder of someone else's files, it refuses those entries
# or, with none, the folder, in either case before it writes anything. With entries, the
# commit is released as a snapshot, every name carrying the commit.
mkdir "$scratch/mine"
echo keep > "$scratch/mine/notes.txt"
if (cd "$source_tree" && scripts/release --out "$scratch/mine") > "$scratch/kind.log" 2>&1; then
    fail "a release into a folder of someone else's files went ahead"
fi
if grep -q "entries under '## Unreleased'" "$scratch/kind.log"; then
    snapshot=yes
    echo "CHANGELOG.md has unreleased entries: releasing $commit as a snapshot"
elif grep -q "not an earlier release's" "$scratch/kind.log"; then
    snapshot=""
else
    cat "$scratch/kind.log"; fail "the release refused neither the unreleased entries nor the folder"
fi
release_name=autostartup-$version${snapshot:+-snapshot-${commit:0:12}}
release() {  # out folder, log
    (cd "$source_tree" && AUTOSTARTUP_SIGN_PASSWORD=$password REAL_PATH=$PATH PATH=$wrappers:$PATH \
        RECORD_DIR=$scratch/environments CFLAGS=-O0 CXXFLAGS=-fno-omit-frame-pointer LDFLAGS=-Wl,--insert-timestamp \
        RCFLAGS=-DCHANGED scripts/release ${snapshot:+--snapshot} --out "$1" --sign "$scratch/cert.pfx" --no-timestamp) > "$2" 2>&1 ||
        { cat "$2"; fail "the release failed"; }
    cat "$2"
    grep -q -F "$password" "$2" && fail "the password was printed"
    grep -q -x "release $version${snapshot:+ (a snapshot)} from $commit" "$2" ||
        fail "the release was not ${snapshot:+a snapshot }of version $version from $commit"
    if [ "$source_tree" = . ]; then
        [ "$(grep -c 'the same bytes as the tested build' "$2")" = 2 ] ||
            fail "the release did not compare its programs with the tested builds"
    fi
}
dist=$scratch/dist
release "$dist" "$scratch/release.log"
for tool in cmake osslsigncode zip python3 faketime; do
    ls "$scratch/environments/$tool".* >/dev/null 2>&1 || fail "no environment recorded for $tool"
done
leaked=$(grep -l -F "$password" "$scratch/environments"/* || true)
[ -z "$leaked" ] || fail "the password was in the environment of: $(basename -a $leaked | sed 's/\.[0-9]*$//' | sort -u | paste -sd' ')"
echo "the password: in no output, and in the environment of none of $(ls "$scratch/environments" | sed 's/\.[0-9]*$//' | sort -u | paste -sd' ')"

# 6. A folder that holds anything but an earlier release's files is refused, untouched.
cp "$dist/SHA256SUMS" "$scratch/mine/"
if (cd "$source_tree" && scripts/release ${snapshot:+--snapshot} --out "$scratch/mine") > "$scratch/refused.log" 2>&1; then
    fail "a release into a folder of someone else's files went ahead"
fi
grep -q "not an earlier release's" "$scratch/refused.log" || { cat "$scratch/refused.log"; fail "the refusal does not say why"; }
[ -f "$scratch/mine/notes.txt" ] && [ -f "$scratch/mine/SHA256SUMS" ] || fail "the refused folder was changed"
echo "a folder of other files: $(tail -n1 "$scratch/refused.log")"
# Signing needs a choice about the time stamp: without one the signatures would go invalid
# with the certificate, unasked. Refused before anything is written; no server is asked.
if (cd "$source_tree" && AUTOSTARTUP_SIGN_PASSWORD=$password scripts/release ${snapshot:+--snapshot} \
        --out "$scratch/unstamped" --sign "$scratch/cert.pfx") > "$scratch/unstamped.log" 2>&1; then
    fail "a release signed without --timestamp or --no-timestamp went ahead"
fi
grep -q -- "--sign needs --timestamp URL .* or --no-timestamp" "$scratch/unstamped.log" ||
    { cat "$scratch/unstamped.log"; fail "the refusal of a signature without a time-stamp choice does not say what to do"; }
[ ! -e "$scratch/unstamped" ] || fail "the release refused for its time stamp wrote into its folder"
echo "signing without a time-stamp choice: $(tail -n1 "$scratch/unstamped.log")"

# 7. Again, over the first release: the same bytes, the signed ones too when
# osslsigncode can set the signing time.
cp -r "$dist" "$scratch/first"
release "$dist" "$scratch/again.log"
if grep -q "cannot set the signing time" "$scratch/again.log"; then
    diff -r -x signed -x '*-signed*' "$scratch/first" "$dist" || fail "a second release gave other bytes"
    echo "a second release over the first: the same bytes (the signed ones not comparable here)"
else
    diff -r "$scratch/first" "$dist" || fail "a second release gave other bytes"
    echo "a second release over the first: the same bytes, signed files included"
fi

dist_files=$(for signed in "" -signed; do
    printf '%s\n' "$release_name-win32$signed.zip" "$release_name-win64$signed.zip" \
        "$release_name-win32$signed.msi" "$release_name-win64$signed.msi" "${signed:+signed/}win32/autostartup.exe" \
        "${signed:+signed/}win64/autostartup.exe" "SHA256SUMS$signed"
done; echo BUILDINFO)
[ "$(cd "$dist" && find . -type f -printf '%P\n' | sort)" = "$(sort <<<"$dist_files")" ] ||
    fail "the release's folder holds: $(cd "$dist" && find . -type f -printf '%P ')"
(cd "$dist" && sha256sum -c SHA256SUMS && sha256sum -c SHA256SUMS-signed)
python3 tests/release/check_zips.py "$dist" "$version" "$epoch" "$commit" ${snapshot:+--snapshot}

# 8. The signature verifies against the certificate, and changes no behaviour.
for arch in win64 win32; do
    osslsigncode verify -CAfile "$scratch/cert.pem" -in "$dist/signed/$arch/autostartup.exe" \
        > "$scratch/verify.log" 2>&1 || { cat "$scratch/verify.log"; fail "$arch: the signature does not verify"; }
    grep -E "Signature verification|Message digest algorithm|Subject:" "$scratch/verify.log" | sort -u
done
helpers=$PWD/build/win64/tests/e2e
python3 tests/e2e/scenarios.py --exe "$dist/signed/win64/autostartup.exe" \
    --server "$helpers/fakeserver.exe" --driver "$helpers/driver.exe" \
    --data-check "$helpers/data_file_check.exe" --log-writer "$helpers/log_writer.exe" \
    --format-check "$helpers/format_check.exe" --work "$PWD/build/release-check" scheduled_restart

# 9. The packages: the programs released beside them, the version, the refusals' words, and
# the rules of their tables (tests/release/check_tables.py); the custom actions' DLL the
# release built, signed in the signed package.
for arch in win64 win32; do
    dll=$source_tree/build/release/$arch/src/installer/autostartup-setup.dll
    for signed in "" -signed; do
        msi=$dist/$release_name-$arch$signed.msi
        grep -q "  ${msi##*/}\$" "$dist/SHA256SUMS${signed}" || fail "SHA256SUMS$signed does not list ${msi##*/}"
        exe=$dist/${signed:+signed/}$arch/autostartup.exe
        rm -rf "$scratch/extract" && mkdir "$scratch/extract"
        (cd "$scratch/extract" && msiextract "$msi" >/dev/null)
        packed=$(find "$scratch/extract" -type f)
        [ "$(basename "$packed")" = autostartup.exe ] || fail "${msi##*/} holds $packed"
        cmp "$packed" "$exe" || fail "${msi##*/}: not the program released beside it"
        msiinfo export "$msi" Property | tr -d '\r' | grep -q -x "ProductVersion.$version" || fail "${msi##*/}: not version $version"
        conditions=$(msiinfo export "$msi" LaunchCondition)
        grep -q "NOT NEWERFOUND OR Installed.A newer version of Fax Auto Startup is already installed" <<<"$conditions" &&
            grep -q 'SERVERDIR OR Installed.Name the fax server.s folder: msiexec /i PACKAGE.msi SERVERDIR=' <<<"$conditions" ||
            fail "${msi##*/}: the launch conditions are $conditions"
        built=(--dll "$dll")
        [ -z "$signed" ] || built=()  # its DLL signed: verified below
        python3 tests/release/check_tables.py "$msi" "$arch" --icon "$source_tree/res/main.ico" "${built[@]}" ||
            fail "${msi##*/}: its tables break the rules above"
    done
    msiinfo extract "$dist/$release_name-$arch-signed.msi" Binary.SetupDll > "$scratch/signed-setup.dll"
    osslsigncode verify -CAfile "$scratch/cert.pem" -in "$scratch/signed-setup.dll" \
        > "$scratch/verify.log" 2>&1 || { cat "$scratch/verify.log"; fail "$arch: the signed package's DLL does not verify"; }
    osslsigncode verify -CAfile "$scratch/cert.pem" -in "$dist/$release_name-$arch-signed.msi" \
        > "$scratch/verify.log" 2>&1 || { cat "$scratch/verify.log"; fail "$arch: the package's signature does not verify"; }
    echo "$release_name-$arch.msi and its signed copy: the programs released beside them, version $version"
done

# 10. Each rule of check_tables.py catches its fault: the 64-bit package with one rule broken
# in its tables (or the other build's DLL in it) is refused, for that rule.
good=$dist/$release_name-win64.msi
msiinfo extract "$dist/$release_name-win32.msi" Binary.SetupDll > "$scratch/win32-setup.dll"
breakages=(
    "custom-actions|UPDATE \`CustomAction\` SET \`Type\` = 2099 WHERE \`Action\` = 'CommonStartup'"
    "custom-actions|UPDATE \`CustomAction\` SET \`Type\` = 69 WHERE \`Action\` = 'EndCopies'"
    "setup-dll|UPDATE \`CustomAction\` SET \`Type\` = 1089 WHERE \`Action\` = 'StartCopies'"
    "setup-dll|stream $scratch/win32-setup.dll"
    "shortcut|UPDATE \`Shortcut\` SET \`Target\` = '[#autostartup.exe]'"
    "shortcut|UPDATE \`Registry\` SET \`Root\` = 2 WHERE \`Name\` = 'CrashWatchShortcut'"
    "remembered|UPDATE \`Registry\` SET \`Component_\` = 'Program' WHERE \`Name\` = 'StartupShortcut'"
    "secure|UPDATE \`Property\` SET \`Value\` = 'OLDERFOUND;NEWERFOUND' WHERE \`Property\` = 'SecureCustomProperties'"
    "arp|DELETE FROM \`Property\` WHERE \`Property\` = 'ARPPRODUCTICON'"
    "arp|UPDATE \`Property\` SET \`Value\` = 'autostartup' WHERE \`Property\` = 'Manufacturer'"
    "launch|DELETE FROM \`LaunchCondition\` WHERE \`Condition\` = 'Installed OR SERVERDIROK'"
    "sequence|UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 1402 WHERE \`Action\` = 'EndCopies'"
    "sequence|UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 3990 WHERE \`Action\` = 'StartCopies'"
    "sequence|UPDATE \`InstallUISequence\` SET \`Sequence\` = 101 WHERE \`Action\` = 'CheckServerDir'"
    "sequence|UPDATE \`InstallExecuteSequence\` SET \`Condition\` = '' WHERE \`Action\` = 'CommonStartup'"
)
for breakage in "${breakages[@]}"; do
    rule=${breakage%%|*} change=${breakage#*|}
    cp "$good" "$scratch/broken.msi"
    if [[ $change == stream\ * ]]; then
        msibuild "$scratch/broken.msi" -a Binary.SetupDll "${change#stream }"
    else
        msibuild "$scratch/broken.msi" -q "$change"
    fi
    ! cmp -s "$good" "$scratch/broken.msi" || fail "the breakage changed nothing: $change"
    if python3 tests/release/check_tables.py "$scratch/broken.msi" win64 > "$scratch/broken.log"; then
        fail "check_tables.py passed a package broken by: $change"
    fi
    grep -q "^broken.msi: $rule: " "$scratch/broken.log" ||
        { cat "$scratch/broken.log"; fail "check_tables.py did not tell rule $rule broken by: $change"; }
done
echo "check_tables.py: each of ${#breakages[@]} breakages refused for its rule"

# 11. Every input of the package is in its product code: a copy of scripts/lib/pack.sh changed
# by one comment line (in a scratch copy of scripts/lib and res, so nothing here changes)
# packs the same program and DLL into a package of another product and package code, where
# the unchanged copy gives the released package's codes.
codes() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'
          msiinfo export "$1" _SummaryInformation | tr -d '\r' | sed -n 's/^9\t//p'; }
mkdir -p "$scratch/tree/scripts" "$scratch/identity"
cp -r "$source_tree/scripts/lib" "$scratch/tree/scripts/"
cp -r "$source_tree/res" "$scratch/tree/"
cp "$dist/win64/autostartup.exe" "$scratch/identity/"
msiinfo extract "$good" Binary.SetupDll > "$scratch/identity/autostartup-setup.dll"
pack_again() { (source "$scratch/tree/scripts/lib/pack.sh" && pack_msi "$1" win64 "$version" "$scratch/identity" "$epoch"); }
pack_again "$scratch/unchanged.msi"
released_codes=$(codes "$good")
[ "$(codes "$scratch/unchanged.msi")" = "$released_codes" ] ||
    fail "a copy of pack.sh and res elsewhere gives other codes: $(codes "$scratch/unchanged.msi" | paste -sd' '), released $(paste -sd' ' <<<"$released_codes")"
echo "# One more line of comment." >> "$scratch/tree/scripts/lib/pack.sh"
pack_again "$scratch/changed.msi"
changed_codes=$(codes "$scratch/changed.msi")
[ "$(head -n1 <<<"$changed_codes")" != "$(head -n1 <<<"$released_codes")" ] ||
    fail "pack.sh changed by a comment keeps the product code $(head -n1 <<<"$released_codes")"
[ "$(tail -n1 <<<"$changed_codes")" != "$(tail -n1 <<<"$released_codes")" ] ||
    fail "pack.sh changed by a comment keeps the package code $(tail -n1 <<<"$released_codes")"
echo "pack.sh changed by a comment: product code $(head -n1 <<<"$changed_codes"), released $(head -n1 <<<"$released_codes")"

# 12. Under Wine, each package in a prefix of its own: install, a crash watch from its
# shortcut, an upgrade to a newer package (the program with bytes added, a higher
# version) over that crash watch, the downgrade refused, removal. The 32-bit one in the
# 32-bit root, which sees only the checkout.
IFS=. read -r major minor patch <<<"$version"
newer_version=$major.$minor.$((patch + 1))
msi_work=$PWD/build/msi-check
rm -rf "$msi_work"
for arch in win64 win32; do
    mkdir -p "$msi_work/$arch/newer"
    cp "$dist/$release_name-$arch.msi" "$dist/$arch/autostartup.exe" "$msi_work/$arch/"
    cp "$dist/$arch/autostartup.exe" "$msi_work/$arch/newer/"
    printf 'a newer build' >> "$msi_work/$arch/newer/autostartup.exe"
    # The newer package's custom actions: the released package's own DLL.
    msiinfo extract "$dist/$release_name-$arch.msi" Binary.SetupDll > "$msi_work/$arch/newer/autostartup-setup.dll"
    pack_msi "$msi_work/$arch/newer.msi" "$arch" "$newer_version" "$msi_work/$arch/newer" "$epoch"
    run=()
    [ "$arch" = win64 ] || run=(scripts/lib/win32-root.sh run)
    helpers=$PWD/build/$arch/tests/e2e
    "${run[@]}" python3 tests/release/check_msi.py --msi "$msi_work/$arch/$release_name-$arch.msi" \
        --exe "$msi_work/$arch/autostartup.exe" --newer "$msi_work/$arch/newer.msi" \
        --newer-exe "$msi_work/$arch/newer/autostartup.exe" --server "$helpers/fakeserver.exe" \
        --driver "$helpers/driver.exe" --work "$msi_work/work" "msi-$arch" || fail "$arch: the package under Wine"
done

# 13. "## Unreleased" in the changelog, from a clone with more commits. With nothing under it
# the release goes on (to the refusal of the folder of other files, from 6.); with an entry
# under it a release is refused before it writes anything, and a snapshot goes ahead over an
# earlier release's files, every name carrying the commit. Unsigned and without Wine: the
# steps above cover those. Entries the commit has under "## Unreleased" go first, with every
# heading above its newest version's, so that the clone starts from a changelog without them.
unreleased=$scratch/unreleased
git clone -q "$source_tree" "$unreleased"
git -C "$unreleased" checkout -q "$commit"
commit_change() { git -C "$unreleased" -c user.name="release check" -c user.email=release-check@localhost \
    -c commit.gpgsign=false -c core.hooksPath=/dev/null commit -q -a -m "$1"; }
if [ -n "$snapshot" ]; then
    awk '/^## / && !/^## [0-9]/ && !version { skip = 1 } /^## [0-9]/ { version = 1; skip = 0 } !skip' \
        "$unreleased/CHANGELOG.md" > "$scratch/CHANGELOG.md"
    cp "$scratch/CHANGELOG.md" "$unreleased/CHANGELOG.md"
    git -C "$unreleased" diff --quiet && fail "no unreleased entries taken out of the clone's CHANGELOG.md"
    commit_change "The unreleased entries taken out"
fi
sed -i '0,/^## /s//## Unreleased\n\n## /' "$unreleased/CHANGELOG.md"
grep -q -x '## Unreleased' "$unreleased/CHANGELOG.md" || fail "no Unreleased heading made in the clone's CHANGELOG.md"
commit_change "An empty Unreleased heading"
if (cd "$unreleased" && scripts/release --out "$scratch/mine") > "$scratch/unreleased.log" 2>&1; then
    fail "a release into a folder of someone else's files went ahead"
fi
grep -q "not an earlier release's" "$scratch/unreleased.log" ||
    { cat "$scratch/unreleased.log"; fail "an empty Unreleased heading stopped the release"; }
sed -i 's/^## Unreleased$/&\n\n- A change not yet under a version./' "$unreleased/CHANGELOG.md"
commit_change "An unreleased change"
snapshot_commit=$(git -C "$unreleased" rev-parse HEAD)
snapshot_epoch=$(git -C "$unreleased" log -1 --format=%ct)
if (cd "$unreleased" && scripts/release) > "$scratch/unreleased.log" 2>&1; then
    cat "$scratch/unreleased.log"; fail "a release of unreleased entries went ahead"
fi
grep -q "entries under '## Unreleased': date them under a version.*--snapshot" "$scratch/unreleased.log" ||
    { cat "$scratch/unreleased.log"; fail "the refusal of unreleased entries does not say what to do"; }
[ ! -e "$unreleased/dist" ] || fail "the refused release wrote into its folder: $(ls -A "$unreleased/dist")"
echo "unreleased entries: $(tail -n1 "$scratch/unreleased.log")"

snapshot=$scratch/snapshot
cp -r "$dist" "$snapshot"
began=$SECONDS
(cd "$unreleased" && scripts/release --snapshot --out "$snapshot") > "$scratch/snapshot.log" 2>&1 ||
    { cat "$scratch/snapshot.log"; fail "the snapshot failed"; }
cat "$scratch/snapshot.log"
name=autostartup-$version-snapshot-${snapshot_commit:0:12}
released=$(printf '%s\n' "$name-win32.zip" "$name-win64.zip" "$name-win32.msi" "$name-win64.msi" \
    win32/autostartup.exe win64/autostartup.exe BUILDINFO | sort)
[ "$(cd "$snapshot" && find . -mindepth 1 -printf '%P\n' | sort)" = "$(printf '%s\n' $released SHA256SUMS win32 win64 | sort)" ] ||
    fail "the snapshot's folder holds: $(cd "$snapshot" && find . -mindepth 1 -printf '%P ')"
[ "$(awk '{ print $2 }' "$snapshot/SHA256SUMS" | sort)" = "$released" ] ||
    fail "the snapshot's SHA256SUMS lists: $(awk '{ print $2 }' "$snapshot/SHA256SUMS" | paste -sd' ')"
(cd "$snapshot" && sha256sum -c SHA256SUMS)
python3 tests/release/check_zips.py "$snapshot" "$version" "$snapshot_epoch" "$snapshot_commit" --snapshot --unsigned
for arch in win32 win64; do
    msiinfo export "$snapshot/$name-$arch.msi" Property | tr -d '\r' | grep -q -x "ProductVersion.$version" ||
        fail "$name-$arch.msi: not version $version"
done
echo "a snapshot of unreleased entries: $name-*, in $((SECONDS - began)) s"
