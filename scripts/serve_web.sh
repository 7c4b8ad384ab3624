#!/bin/sh
# Builds the web page (preset "web", into build/web or $KALVORA_BUILD_ROOT/web) and serves
# it on 127.0.0.1, printing the address to open; Ctrl+C stops the server.
#   scripts/serve_web.sh [PORT]        (default 8080)
set -eu
cd "$(dirname "$0")/.."
root="${KALVORA_BUILD_ROOT:-build}"
port="${1:-8080}"
scripts/install_deps.sh web
cmake --preset web -B "$root/web" >/dev/null
cmake --build "$root/web" -j "$(nproc 2>/dev/null || echo 2)"
exec node web/tests/server.js "$root/web" "$port"
