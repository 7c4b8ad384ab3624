#!/bin/sh
# Fuzzes the reading and writing of an online match's messages for a bounded time (default
# 60 s): builds the fuzz preset (clang, libFuzzer, address and undefined-behaviour
# sanitizers) and runs from the seed corpus in tests/fuzz/protocol_corpus with the
# messages' words as a dictionary. New inputs go to <build root>/fuzz/corpus/protocol, so the
# committed seeds stay as they are. Inputs up to twice MAX_MESSAGE are tried, so the
# length bound is crossed. Exits non-zero on a crash, leak or sanitizer report; the failing
# input is left in <build root>/fuzz/. The build root is KALVORA_BUILD_ROOT (relative to
# the repository; default build), as ./check has it; KALVORA_JOBS=n builds with n jobs
# (default: one per processor).
set -eu
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build="${KALVORA_BUILD_ROOT:-build}/fuzz"
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "${KALVORA_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target protocol_fuzz

build="$(cd "$build" && pwd)"
work="$build/corpus/protocol"
mkdir -p "$work"
cd "$build"
exec ./bin/protocol_fuzz "$work" "$root/tests/fuzz/protocol_corpus" -dict="$root/tests/fuzz/protocol.dict" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1
