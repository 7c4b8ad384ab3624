#!/bin/sh
# Installs the Debian packages the game needs that are not installed yet.
#   scripts/install_deps.sh play   what building and playing needs
#   scripts/install_deps.sh        everything: also the tests, sanitizers, fuzzer,
#                                  benchmarks, the real-window tests and the web page
#   scripts/install_deps.sh web    what building and serving the web page needs: emscripten
#   scripts/install_deps.sh webtest  that and what its browser tests need: Chromium and the
#                                  pinned puppeteer-core (npm ci in web/, from
#                                  web/package-lock.json)
# Runs apt-get as root, or through sudo; runs apt-get update only when a package is
# unknown to apt. On systems without apt-get it prints what to install and goes on.
set -eu

# Boost.Beast and Asio carry online matches (the game and its server), over TLS with
# OpenSSL (wss:// and https; the system's certificate authorities to verify servers); the
# server keeps its matches in SQLite and its secrets with libsodium, and its players in
# PostgreSQL through libpq when several instances share them.
PLAY="g++ cmake ninja-build pkg-config libsdl2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
libboost-dev libsqlite3-dev libsodium-dev libssl-dev ca-certificates libpq-dev"
# openssl makes the tests' certificates; nginx and HAProxy run the shipped proxy
# configurations in front of the server; PostgreSQL is the shared players' store the tests start.
TEST="openssl nginx haproxy postgresql clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool imagemagick
x11-utils python3 python3-matplotlib clang-format libpng-dev dpkg-dev file lintian appstream desktop-file-utils devscripts"
# emcc's link step needs acorn (node-acorn); the page's icons are drawn by rsvg-convert
# (librsvg2-bin) and its files compressed ahead by gzip and brotli; the browser tests drive
# Chromium with puppeteer-core.
WEB="emscripten node-acorn librsvg2-bin gzip brotli"
WEBTEST="chromium"

case "${1:-all}" in
play) wanted="$PLAY" ;;
all) wanted="$PLAY $TEST $WEB $WEBTEST" ;;
web) wanted="$PLAY $WEB" ;;
webtest) wanted="$PLAY $WEB $WEBTEST" ;;
*) echo "usage: $0 [play|all|web|webtest]" >&2; exit 2 ;;
esac

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
    echo "install_deps: no apt-get here; install the equivalents of: $wanted" >&2
    exit 0
fi

# The browser tests' node packages, exactly as web/package-lock.json pins them; after the
# Debian packages, since npm may come with them.
web_node_packages() {
    case " $wanted " in *" chromium "*) ;; *) return 0 ;; esac
    here="$(cd "$(dirname "$0")/.." && pwd)"
    if ! command -v npm >/dev/null 2>&1; then
        # A machine whose Node.js came without npm: Debian's npm package brings it.
        echo "install_deps: installing npm"
        if [ "$(id -u)" -eq 0 ]; then
            env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends npm || return 1
        else
            sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends npm || return 1
        fi
    fi
    installed="$here/web/node_modules/.package-lock.json"
    if [ ! -f "$installed" ] || [ "$here/web/package-lock.json" -nt "$installed" ]; then
        echo "install_deps: npm ci in web/"
        (cd "$here/web" && npm ci --no-audit --no-fund)
    fi
}

missing=""
for p in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && { web_node_packages; exit $?; }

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
web_node_packages
