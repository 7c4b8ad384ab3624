#!/bin/sh
# Fuzzes the board file reader for a bounded time (default 60 s): builds the fuzz preset
# (clang, libFuzzer, address and undefined-behaviour sanitizers) and runs from the seed
# corpus in tests/fuzz/corpus. New inputs go to build/fuzz/corpus/board_file, so the
# committed seeds stay as they are. Exits non-zero on a crash, leak or sanitizer report;
# the failing input is left in build/fuzz/.
set -eu
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target board_file_fuzz

work="build/fuzz/corpus/board_file"
mkdir -p "$work"
cd build/fuzz
exec ./bin/board_file_fuzz "$root/$work" "$root/tests/fuzz/corpus" \
    -max_total_time="$seconds" -max_len=16384 -timeout=10 -print_final_stats=1
