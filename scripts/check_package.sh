#!/bin/sh
# Builds the Debian package from a release build and checks it as a packager and a player
# would: the desktop entry, the AppStream data and lintian, then the package installed (as
# root) or unpacked (otherwise) and the game played from it (tests/window/test_package.py).
#   scripts/check_package.sh [build-dir]     default build/package
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build/package}"

cmake --preset release -B "$build" -DKALVORA_TESTS=OFF -DKALVORA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
rm -f "$build"/kalvora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/kalvora_*_*.deb)
echo "package: $deb"

desktop-file-validate "$root/data/kalvora.desktop"
appstreamcli validate --no-net "$build"/data/*.metainfo.xml
# Errors fail the check; warnings are printed for whoever reads the log.
lintian --fail-on error "$deb"

KALVORA_DEB="$deb" python3 "$root/tests/window/test_package.py" -v
