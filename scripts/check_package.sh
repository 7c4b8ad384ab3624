#!/bin/sh
# Builds the Debian package from a release build and checks it as a packager and a player
# would: the desktop entry, the AppStream data and lintian, then the package installed (as
# root) or unpacked (otherwise) and the game played from it (tests/window/test_package.py).
#   scripts/check_package.sh [build-dir]     default build/package
# KALVORA_JOBS=n builds with n jobs (default: one per processor).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build/package}"

cmake --preset release -B "$build" -DKALVORA_TESTS=OFF -DKALVORA_BENCH=OFF >/dev/null
cmake --build "$build" -j "${KALVORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
rm -f "$build"/kalvora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/kalvora_*_*.deb)
echo "package: $deb"

desktop-file-validate "$root/data/kalvora.desktop"
appstreamcli validate --no-net "$build"/data/*.metainfo.xml
# Errors fail the check; warnings are printed for whoever reads the log.
lintian --fail-on error "$deb"

# The packaged game is hardened: hardening-check fails on any protection it misses
# (position independence, stack protector, fortified calls, read-only relocations,
# immediate binding, control-flow protection).
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
# A program is marked as control-flow protected only when every object linked into it
# is, the C library's start files included; Debian 12's are not, so no program linked
# there is marked. Where a small program built with the flag is not marked either, the
# game's own objects are checked for the protection instead.
printf 'int main(void) { return 0; }\n' >"$unpacked/probe.c"
cc -fcf-protection "$unpacked/probe.c" -o "$unpacked/probe"
if readelf -n "$unpacked/probe" | grep -q 'x86 feature: IBT, SHSTK'; then
    hardening-check "$unpacked/usr/games/kalvora"
else
    echo "this system's start files carry no control-flow protection: checking the game's own objects"
    hardening-check --nocfprotection "$unpacked/usr/games/kalvora"
    for lib in "$build"/*/lib*.a; do
        objects=$(ar t "$lib" | wc -l)
        marked=$(readelf -n "$lib" | grep -c 'x86 feature: IBT, SHSTK' || true)
        if [ "$marked" -ne "$objects" ]; then
            echo "$lib: $marked of its $objects objects are built with control-flow protection" >&2
            exit 1
        fi
    done
    echo " Control flow integrity: yes, in every object of the game's own libraries"
fi

KALVORA_DEB="$deb" python3 "$root/tests/window/test_package.py" -v
