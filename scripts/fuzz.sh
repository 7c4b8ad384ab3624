#!/bin/sh
# Fuzzes one reader of outside input for a bounded time (default 60 s):
#   scripts/fuzz.sh board_file [seconds]   the board file reader, from tests/fuzz/corpus
#   scripts/fuzz.sh protocol [seconds]     the reading and writing of an online match's
#                                          messages, from tests/fuzz/protocol_corpus with
#                                          the messages' words as a dictionary; inputs up to
#                                          twice MAX_MESSAGE, so the length bound is crossed
# Builds the fuzz preset (clang, libFuzzer, address and undefined-behaviour sanitizers) and
# runs from the committed seeds. New inputs go to <build root>/fuzz/corpus/<target>, so the
# seeds stay as they are. Exits non-zero on a crash, leak or sanitizer report; the failing
# input is left in <build root>/fuzz/. The build root is KALVORA_BUILD_ROOT (relative to the
# repository; default build), as ./check has it; KALVORA_JOBS=n builds with n jobs (default:
# one per processor).
set -eu
target="${1:-}"
seconds="${2:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

case "$target" in
board_file) seeds="$root/tests/fuzz/corpus"; options="-max_len=16384" ;;
protocol) seeds="$root/tests/fuzz/protocol_corpus"; options="-dict=$root/tests/fuzz/protocol.dict -max_len=4096" ;;
*) echo "usage: $0 board_file|protocol [seconds]" >&2; exit 2 ;;
esac

build="${KALVORA_BUILD_ROOT:-build}/fuzz"
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "${KALVORA_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "${target}_fuzz"

build="$(cd "$build" && pwd)"
work="$build/corpus/$target"
mkdir -p "$work"
cd "$build"
# $options holds two words for the protocol: split on purpose.
# shellcheck disable=SC2086
exec "./bin/${target}_fuzz" "$work" "$seeds" $options \
    -max_total_time="$seconds" -timeout=10 -print_final_stats=1
