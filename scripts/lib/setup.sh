# Shared by the scripts: install missing Debian packages, configure and build presets.

# Debian packages the build and the tests need. Never wine32: it breaks the
# wine launcher on a kernel that cannot run 32-bit programs.
PACKAGES=(cmake make g++ libgtest-dev mingw-w64 wine wine64 xvfb python3)
# clang's libFuzzer and sanitizer runtimes, for the fuzz preset.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

ensure_packages() {
    local missing=() extra=("$@")
    for p in "${PACKAGES[@]}" "${extra[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    for preset in "$@"; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" -j "$(nproc)"
    done
}
