#!/bin/sh
# Installs the Debian packages the game needs that are not installed yet.
#   scripts/install_deps.sh play   what building and playing needs
#   scripts/install_deps.sh        everything: also the tests, sanitizers, fuzzer,
#                                  benchmarks and the real-window tests
# Runs apt-get as root, or through sudo; runs apt-get update only when a package is
# unknown to apt. On systems without apt-get it prints what to install and goes on.
set -eu

PLAY="g++ cmake ninja-build pkg-config libsdl2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core"
TEST="clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool imagemagick
x11-utils python3 clang-format libpng-dev dpkg-dev file lintian appstream desktop-file-utils"

case "${1:-all}" in
play) wanted="$PLAY" ;;
all) wanted="$PLAY $TEST" ;;
*) echo "usage: $0 [play|all]" >&2; exit 2 ;;
esac

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
    echo "install_deps: no apt-get here; install the equivalents of: $wanted" >&2
    exit 0
fi

missing=""
for p in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "install_deps: missing packages:$missing; run this as root or install sudo" >&2
    exit 1
fi

# A fresh machine may have no package lists yet: update once if apt knows none of them.
for p in $missing; do
    if ! apt-cache show "$p" >/dev/null 2>&1; then
        echo "install_deps: apt-get update"
        $as_root apt-get update
        break
    fi
done

echo "install_deps: installing$missing"
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
