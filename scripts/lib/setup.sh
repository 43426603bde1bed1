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

# Configures a preset into its folder (or DIR). A cache left by a configure that
# never found a working compiler (one made before the toolchain was installed)
# would be taken up as it stands, without the build type's flags and with the
# host's tools: such a folder is configured afresh.
configure_preset() {  # PRESET [DIR]
    local preset=$1 dir=${2:-build/$1} fresh=()
    if [ -f "$dir/CMakeCache.txt" ] && ! compgen -G "$dir/CMakeFiles/*/CMakeCXXCompiler.cmake" >/dev/null; then
        echo "$dir: its cache comes from a configure that found no compiler; configuring afresh"
        fresh=(--fresh)
    fi
    cmake --preset "$preset" -B "$dir" "${fresh[@]}" >/dev/null
}

configure_and_build() {
    for preset in "$@"; do
        configure_preset "$preset"
        cmake --build --preset "$preset" -j "$(nproc)"
    done
}
