#!/bin/sh
# Benchmarks the computer's search on the corpus bench/boards/corpus.txt: the game's fast
# search and the literal search side by side, then a summary by kind of board.
# Builds an optimised tree in build/search-release. Extra arguments go to Google Benchmark,
# e.g. --benchmark_filter=game/ or --benchmark_min_time=0.5.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/search-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target search_bench >/dev/null
exec "$build/bin/search_bench" --benchmark_min_time=0.05 "$@"
