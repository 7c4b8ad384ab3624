#!/bin/sh
# Builds the web page (preset "web", into build/web or $KALVORA_BUILD_ROOT/web), installs
# exactly the page's files into build/web-site and serves them, printing the address to
# open; Ctrl+C stops the server. Only what building needs is installed first (emscripten);
# the browser tests' Chromium and node packages are ./check's business.
#   scripts/serve_web.sh [--host ADDRESS] [PORT]     (default 127.0.0.1, port 8080)
# By default only this machine can open the page. To play from a phone or another computer
# on the same network, serve on every address of this one and open the address printed:
#   scripts/serve_web.sh --host 0.0.0.0
# KALVORA_JOBS=n builds with n jobs (default: one per processor).
set -eu
cd "$(dirname "$0")/.."
root="${KALVORA_BUILD_ROOT:-build}"
host=127.0.0.1
port=8080
while [ $# -gt 0 ]; do
    case "$1" in
    --host) [ $# -ge 2 ] || { echo "serve_web: --host needs an address" >&2; exit 2; }
            host="$2"; shift 2 ;;
    --host=*) host="${1#--host=}"; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "serve_web: unknown option $1 (usage: $0 [--host ADDRESS] [PORT])" >&2; exit 2 ;;
    *) port="$1"; shift ;;
    esac
done
scripts/install_deps.sh web
cmake --preset web -B "$root/web" >/dev/null
cmake --build "$root/web" -j "${KALVORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
rm -rf "$root/web-site"
cmake --install "$root/web" --prefix "$root/web-site" >/dev/null
exec node web/tests/server.js "$root/web-site" "$port" "$host"
