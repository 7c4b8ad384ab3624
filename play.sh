#!/bin/sh
# Installs what is missing, builds the optimised game and starts it.
# The build lives in build/play (another build root: KALVORA_BUILD_ROOT=dir ./play.sh).
set -eu
cd "$(dirname "$0")"
root="${KALVORA_BUILD_ROOT:-build}"
case "$root" in /*) ;; *) root="$PWD/$root" ;; esac

scripts/install_deps.sh play
cmake -S . -B "$root/play" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVORA_TESTS=OFF -DKALVORA_BENCH=OFF
cmake --build "$root/play" --target kalvora
# The build keeps a copy of the board file in share/kalvora beside bin/, as an
# installed game does, so the game starts from any working directory.
exec "$root/play/bin/kalvora" "$@"
