# Set-up shared by ./play.sh and ./test.sh (sourced, not run): the Debian and Ubuntu packages
# each of them needs, kept here and nowhere else, the installing of missing ones, and the
# configuring of a build folder.

# quarn_boost_package: the name of this release's Boost 1.81 or later, for Beast. Debian 12's
# unversioned libboost-dev is 1.74, too old, so there the versioned libboost1.81-dev is named;
# Debian 13 has no 1.81, and its libboost-dev is 1.83. A Boost already installed is kept.
quarn_boost_package() {
    local pkg candidate codename=
    command -v dpkg-query >/dev/null 2>&1 || { echo libboost-dev; return; }
    # Installed ones first, so a set-up machine asks apt nothing.
    for pkg in libboost-dev $(dpkg-query -W -f='${Package}\n' 'libboost1.*-dev' 2>/dev/null); do
        case $(dpkg-query -W -f='${Status} ${Version}' "$pkg" 2>/dev/null) in
            *" ok installed "*)
                dpkg --compare-versions "$(dpkg-query -W -f='${Version}' "$pkg")" ge 1.81 &&
                    { echo "$pkg"; return; } ;;
        esac
    done
    candidate=$(apt-cache policy libboost-dev 2>/dev/null | sed -n 's/^ *Candidate: //p')
    if [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; then
        dpkg --compare-versions "$candidate" ge 1.81 && echo libboost-dev || echo libboost1.81-dev
        return
    fi
    # Empty package lists (a fresh machine): the release's name decides.
    [ -r /etc/os-release ] && codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    case $codename in
        bookworm) echo libboost1.81-dev ;;
        *) echo libboost-dev ;;
    esac
}

# What building and playing the game needs; Boost.Beast serves it to web browsers, in the
# font of fonts-pc; libpq-dev, PostgreSQL's client library, keeps a class's state in a store.
quarn_play_packages=(cmake ninja-build g++ libncurses-dev "$(quarn_boost_package)" fonts-pc
    libpq-dev)
# What the tests need besides: GoogleTest, tmux for the end-to-end tests, clang and its
# runtime libraries for the fuzz run, clang-format for the formatting check.
quarn_test_packages=(libgtest-dev tmux clang libclang-rt-dev clang-format)
# The store's tests run against a PostgreSQL of their own (tests/store/postgres_fixture.sh).
quarn_test_packages+=(postgresql)
# The tests of the browser page: Debian's chromium, and Node.js and npm to drive it, and
# sqlite3 to read the browser profile's History database. A Node.js that brings its own npm (as
# NodeSource's does) conflicts with Debian's npm, so npm is asked for only where no npm
# command is found.
quarn_test_packages+=(chromium nodejs sqlite3)
command -v npm >/dev/null 2>&1 || quarn_test_packages+=(npm)
# The test of several servers behind nginx (tests/serve/several_servers.sh): nginx, openssl for
# its certificates, curl to reach it, ip and ss for its hosts.
quarn_test_packages+=(nginx-light openssl curl iproute2)
# What tools/headful_keys needs besides: an X server without a screen, and real X11 keys on
# another layout.
quarn_headful_packages=(xvfb xdotool x11-xkb-utils)
# What making and checking the Debian package needs besides (tools/deb_check): dpkg-shlibdeps
# and file for cpack, lintian, and the menu entry's validator.
quarn_package_packages=(dpkg-dev file lintian desktop-file-utils)
# What the verse-bank builder (quarn-bank) needs to build, and the Bible modules its tests make
# banks from; the game itself needs none of them.
quarn_bank_packages=(pkg-config libsword-dev libsword-utils sword-text-kjv sword-text-web sword-text-sparv)

# quarn_need_packages CALLER WHY PACKAGE...
# Installs the packages that are missing with apt-get (through sudo when not root), saying in
# one line what and why; says nothing when all are there. Where it cannot install, it names
# them and exits 1. Without dpkg (not Debian or Ubuntu) it checks nothing and leaves any
# lack to the build to report.
quarn_need_packages() {
    local caller=$1 why=$2
    shift 2
    command -v dpkg-query >/dev/null 2>&1 || return 0
    local missing=() pkg
    for pkg in "$@"; do
        case $(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) in
            *" ok installed") ;;
            *) missing+=("$pkg") ;;
        esac
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 && as_root=(sudo)
    fi
    if command -v apt-get >/dev/null 2>&1 && { [ "$(id -u)" -eq 0 ] || [ ${#as_root[@]} -gt 0 ]; }; then
        echo "$caller: installing ${missing[*]} with apt-get${as_root:+ (through sudo)}, $why"
        local log
        log=$(mktemp)
        # The package lists of a fresh machine may be empty or old; their update is only
        # shown when it fails.
        if "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q update >"$log" 2>&1 &&
            "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -y \
                --no-install-recommends install "${missing[@]}"; then
            rm -f "$log"
            return 0
        fi
        cat "$log" >&2
        rm -f "$log"
    fi
    echo "$caller: cannot install ${missing[*]}, $why; as root, run" \
        "'apt-get install ${missing[*]}', then run $caller again" >&2
    exit 1
}

# quarn_configure SOURCE BUILD CMAKE-ARGS...
# Configures BUILD with Ninja, quietly; a folder set up with another generator (as older
# versions of these scripts did) is started afresh, since CMake cannot switch it.
quarn_configure() {
    local source=$1 build=$2
    shift 2
    if [ -f "$build/CMakeCache.txt" ] &&
        ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
        rm -rf "$build"
    fi
    cmake -S "$source" -B "$build" -G Ninja "$@" >/dev/null
}
