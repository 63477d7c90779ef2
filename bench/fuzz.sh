#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a bounded time (seconds,
# default 60). A crash or a sanitizer report fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"

"$root/scripts/setup" --fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLLAMERE_SANITIZE=ON -DTOLLAMERE_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$build" -j "$(nproc)" --target fuzz_wavreader fuzz_probejson fuzz_timecode fuzz_ixml fuzz_cues

for target in fuzz_wavreader fuzz_probejson fuzz_timecode fuzz_ixml fuzz_cues; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    echo "== $target for ${seconds}s"
    ASAN_OPTIONS=detect_leaks=0 "$build/bin/$target" -max_total_time="$seconds" -max_len=4096 \
        -print_final_stats=1 "$corpus"
done
