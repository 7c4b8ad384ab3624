#!/bin/sh
# Builds the Debian packages from a release build and checks them as a packager, a player
# and an administrator would: the desktop entry, the AppStream data and lintian, then the
# game's package installed (as root) or unpacked (otherwise) and the game played from it
# (tests/window/test_package.py). When the server is built, its package kalvora-server
# too: lintian, hardening, and installed or unpacked, its service verified and the server
# started as the service starts it, answering a WebSocket "create" and stopped with
# SIGTERM (tests/package/test_server_package.py).
#   scripts/check_package.sh [build-dir]     default build/package
# KALVORA_JOBS=n builds with n jobs (default: one per processor).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build/package}"

cmake --preset release -B "$build" -DKALVORA_TESTS=OFF -DKALVORA_BENCH=OFF >/dev/null
cmake --build "$build" -j "${KALVORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
rm -f "$build"/kalvora_*.deb "$build"/kalvora-server_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/kalvora_*_*.deb)
echo "package: $deb"
server_deb=$(ls "$build"/kalvora-server_*_*.deb 2>/dev/null || true)
if [ -n "$server_deb" ]; then
    echo "package: $server_deb"
else
    echo "no kalvora-server package: the server is not built in this tree"
fi

desktop-file-validate "$root/data/kalvora.desktop"
appstreamcli validate --no-net "$build"/data/*.metainfo.xml
# Errors fail the check; warnings are printed for whoever reads the log.
# shellcheck disable=SC2086
lintian --fail-on error "$deb" $server_deb

# The packaged game is hardened: hardening-check fails on any protection it misses
# (position independence, stack protector, fortified calls, read-only relocations,
# immediate binding, control-flow protection).
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
programs="$unpacked/usr/games/kalvora"
if [ -n "$server_deb" ]; then
    dpkg-deb -x "$server_deb" "$unpacked"
    programs="$programs $unpacked/usr/sbin/kalvora-server"
fi
# A program is marked as control-flow protected only when every object linked into it
# is, the C library's start files included; Debian 12's are not, so no program linked
# there is marked. Where a small program built with the flag is not marked either, every
# object of the programs' own code (their own objects and those of the project's libraries
# they link) is checked for the protection instead.
printf 'int main(void) { return 0; }\n' >"$unpacked/probe.c"
cc -fcf-protection "$unpacked/probe.c" -o "$unpacked/probe"
if readelf -n "$unpacked/probe" | grep -q 'x86 feature: IBT, SHSTK'; then
    # shellcheck disable=SC2086
    hardening-check $programs
else
    echo "this system's start files carry no control-flow protection: checking every object of the programs' own code"
    # shellcheck disable=SC2086
    hardening-check --nocfprotection $programs
    # Every object each packaged program is linked from, its own and its libraries', as
    # the build's ninja file lists them.
    targets=kalvora
    [ -z "$server_deb" ] || targets="$targets kalvora-server"
    for target in $targets; do
        objects=$(ninja -C "$build" -t inputs "$target" | grep '\.o$') || {
            echo "$target: ninja lists no objects it is linked from" >&2
            exit 1
        }
        count=0
        for object in $objects; do
            count=$((count + 1))
            case "$object" in
                /*) file="$object" ;;
                *) file="$build/$object" ;;
            esac
            if ! readelf -n "$file" | grep -q 'x86 feature: IBT, SHSTK'; then
                echo "$target: $object is built without control-flow protection" >&2
                exit 1
            fi
        done
        echo " Control flow integrity: yes, in all $count objects of $target's own code"
    done
fi

KALVORA_DEB="$deb" python3 "$root/tests/window/test_package.py" -v
if [ -n "$server_deb" ]; then
    KALVORA_SERVER_DEB="$server_deb" python3 "$root/tests/package/test_server_package.py" -v
fi
