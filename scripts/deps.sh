# Sourced by scripts/run and scripts/test: installs what a fresh Debian 12 machine lacks.
VANTOR_PACKAGES=(build-essential cmake pkg-config qt6-base-dev fonts-dejavu-core xvfb xauth
  x11-utils imagemagick xdotool libgtest-dev libcli11-dev nlohmann-json3-dev clang libclang-rt-14-dev ccache)
# CHD containers: the hunk codecs' libraries, and chdman, which the CHD tests judge against.
VANTOR_PACKAGES+=(zlib1g-dev liblzma-dev libflac-dev libzstd-dev mame-tools)
# The Debian package (scripts/package) and its test: shlibdeps, lintian, AppStream, manual pages.
VANTOR_PACKAGES+=(dpkg-dev lintian appstream man-db bsdextrautils desktop-file-utils)

# The Windows stage adds these (about 1.4 GB): the MinGW-w64 cross compiler, 64-bit Wine to
# run the tests and the installer, NSIS to build it, and the fonts Wine draws its window
# frames and dialogs with. zlib comes built for MinGW; liblzma, libFLAC and libzstd are built
# from Debian's source packages (scripts/build-windows-deps: apt-get source, dpkg-source, make).
VANTOR_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 wine wine64 nsis fonts-wine libz-mingw-w64-dev
  dpkg-dev xz-utils make)

# Installs VANTOR_PACKAGES and the packages given as arguments, where missing.
vantor_install_deps() {
    local missing=()
    for p in "${VANTOR_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    # Without recommends: they would pull in GTK and its file dialog.
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
