#!/usr/bin/env bash
# Checks the release: each Windows build gives the same bytes in a second
# folder; a release made into a scratch folder holds what it should; a copy
# signed with a throwaway certificate verifies and behaves as the unsigned one
# under Wine. Run by scripts/test after the end-to-end tests (it needs their builds).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/setup.sh
ensure_packages zip openssl osslsigncode

fail() { echo "release check: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# 1. The same tree, another build folder: the same bytes.
for arch in win64 win32; do
    tested=build/$arch/src/autostartup.exe
    again=build/repro/$arch
    rm -rf "$again"
    cmake --preset "$arch" -B "$again" >/dev/null
    cmake --build "$again" --target autostartup -j "$(nproc)" >/dev/null
    sha256sum "$tested" "$again/src/autostartup.exe"
    cmp "$tested" "$again/src/autostartup.exe" || fail "$arch: two builds of one tree differ"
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

# 3. A throwaway code-signing certificate; its password travels only in the environment.
export AUTOSTARTUP_SIGN_PASSWORD="throwaway-$RANDOM$RANDOM"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=autostartup release check" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$scratch/key.pem" -out "$scratch/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$scratch/key.pem" -in "$scratch/cert.pem" -out "$scratch/cert.pfx" \
    -passout env:AUTOSTARTUP_SIGN_PASSWORD

# 4. The release, signed. From this tree when everything is committed (then it
# also compares with the tested builds); else from a clone of the last commit.
source_tree=.
if [ -n "$(git status --porcelain)" ]; then
    echo "uncommitted changes: releasing the last commit from a clone"
    git clone -q . "$scratch/clone"
    source_tree=$scratch/clone
fi
dist=$scratch/dist
(cd "$source_tree" && scripts/release --out "$dist" --sign "$scratch/cert.pfx") | tee "$scratch/release.log"
grep -q -F "$AUTOSTARTUP_SIGN_PASSWORD" "$scratch/release.log" && fail "the password was printed"
if [ "$source_tree" = . ]; then
    [ "$(grep -c 'the same bytes as the tested build' "$scratch/release.log")" = 2 ] ||
        fail "the release did not compare its programs with the tested builds"
fi

version=$(sed -n 's/^project(autostartup VERSION \([0-9.]*\) .*/\1/p' "$source_tree/CMakeLists.txt")
epoch=$(git -C "$source_tree" log -1 --format=%ct)
commit=$(git -C "$source_tree" rev-parse HEAD)
(cd "$dist" && sha256sum -c SHA256SUMS && sha256sum -c SHA256SUMS-signed)
python3 tests/release/check_zips.py "$dist" "$version" "$epoch" "$commit"

# 5. The signature verifies against the certificate, and changes no behaviour.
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
