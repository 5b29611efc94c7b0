# Installs the Debian packages the build needs, skipping what is there.
# Sourced by run.sh, test.sh and bench/run.sh.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# What the core, the command line and the window need. Qt Charts needs the
# OpenGL module's CMake files (libqt6opengl6-dev), which its package only
# recommends.
ORVANDEL_PACKAGES=(g++ make cmake libcli11-dev nlohmann-json3-dev libssl-dev qt6-base-dev qt6-charts-dev
    qt6-svg-dev libqt6opengl6-dev fonts-dejavu-core)

# What the tests need besides: GoogleTest, valgrind (memcheck runs the
# command line), for the example workflow's tests snakemake and a SLURM
# cluster of their own (slurmctld, slurmd, their clients, munge), and for
# driving the window with keys an X server of its own (xvfb) and xdotool.
# Installing these starts no SLURM daemon (there is no /etc/slurm/slurm.conf);
# a system munged it may start is not used.
ORVANDEL_TEST_PACKAGES=(libgtest-dev valgrind snakemake slurmctld slurmd slurm-client munge xvfb xdotool)

# What ./package.sh needs besides: dpkg-shlibdeps and dpkg-buildflags, and
# file, with which CPack finds the programs to strip and to take dependencies from;
# zip for the Windows command line's archive.
ORVANDEL_PACKAGE_TOOLS=(dpkg-dev file zip)

# The command line for Windows: MinGW-w64's compiler with the posix thread
# model (for std::thread), which ./package.sh needs too, and Wine, which
# the Windows stage of ./test.sh runs the tests with; zip and unzip for the
# zip it makes and opens again.
ORVANDEL_WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-x86-64-posix ninja-build)
ORVANDEL_WINDOWS_PACKAGES=("${ORVANDEL_WINDOWS_BUILD_PACKAGES[@]}" wine64 zip unzip)

# What the package's test checks it with (./test.sh): the validators of
# Debian packages, desktop entries, AppStream data and file types, man, and
# bash-completion and gio to try the completion and the file types.
ORVANDEL_PACKAGE_CHECKS=(lintian desktop-file-utils appstream shared-mime-info man-db bash-completion libglib2.0-bin)
