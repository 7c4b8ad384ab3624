#!/bin/sh
# Benchmarks the computer's search on the corpus bench/boards/corpus.txt: the game's fast
# search and the literal search side by side, then a summary by kind of board.
# Builds an optimised tree in build/search-release. Extra arguments go to Google Benchmark,
# e.g. --benchmark_filter=game/ or --benchmark_min_time=0.5. The corpus is rebuilt exactly by
# build/search-release/bin/make_search_corpus > bench/boards/corpus.txt; the longer sweep over
# many play-outs is build/search-release/bin/search_sweep (built here too).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/search-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target search_bench search_sweep make_search_corpus >/dev/null
exec "$build/bin/search_bench" --benchmark_min_time=0.05 "$@"
