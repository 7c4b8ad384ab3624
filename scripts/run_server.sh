#!/bin/sh
# Installs what is missing, builds the game server and starts it: online matches on
# 127.0.0.1:7613 (this machine only) until Ctrl+C or SIGTERM.
#   scripts/run_server.sh [--page] [kalvora-server options...]
# --page also builds the web page (emscripten) and serves it from the same port, so a
# friend's browser opens the game from the server. The other options go to the server
# (kalvora-server --help lists them); for example, for the other machines of the network:
#   scripts/run_server.sh --page --listen 0.0.0.0:7613
# The build lives in build/play beside the game's, the matches in build/kalvora-server.db
# unless --database says otherwise (another build root: KALVORA_BUILD_ROOT=dir;
# KALVORA_JOBS=n builds with n jobs, default one per processor).
set -eu
cd "$(dirname "$0")/.."
root="${KALVORA_BUILD_ROOT:-build}"
case "$root" in /*) ;; *) root="$PWD/$root" ;; esac

page=no
database=yes
for a in "$@"; do
    case "$a" in
    --page) page=yes ;;
    --database | --database=*) database=no ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    esac
done

scripts/install_deps.sh play
cmake -S . -B "$root/play" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVORA_TESTS=OFF -DKALVORA_BENCH=OFF >/dev/null
cmake --build "$root/play" --target kalvora-server -j "${KALVORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# The arguments again, without --page, with the page's directory and the database added.
first=yes
for a in "$@"; do
    if [ "$first" = yes ]; then set --; first=no; fi
    [ "$a" = --page ] || set -- "$@" "$a"
done
[ "$first" = yes ] && set --
if [ "$page" = yes ]; then
    scripts/install_deps.sh web
    cmake --preset web -B "$root/web" >/dev/null
    cmake --build "$root/web" -j "${KALVORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
    rm -rf "$root/web-site"
    cmake --install "$root/web" --prefix "$root/web-site" >/dev/null
    set -- --web-root "$root/web-site" "$@"
fi
[ "$database" = yes ] && set -- --database "$root/kalvora-server.db" "$@"
exec "$root/play/bin/kalvora-server" "$@"
