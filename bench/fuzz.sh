#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a bounded time (seconds,
# default 60), starting from seed inputs (bench/fuzz/make_seeds.py) with a dictionary of the
# names its parser compares (bench/fuzz/dict). A crash or a sanitizer report fails the run.
# Each target's last lines (runs, coverage, findings) go to build-fuzz/report-TARGET.txt.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"
targets=(fuzz_wavreader fuzz_probejson fuzz_timecode fuzz_ixml fuzz_cues fuzz_ltc fuzz_settings fuzz_mxfgop fuzz_h264timing
         fuzz_mpegstreams)

"$root/scripts/setup" --fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLLAMERE_SANITIZE=ON -DTOLLAMERE_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
python3 "$root/bench/fuzz/make_seeds.py" "$build/seeds"

for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    # Three frames of LTC at 16 kHz take about 4 KB; samples have no names to compare.
    maxlen=4096
    dict=(-dict="$root/bench/fuzz/dict/$target.dict")
    if [ "$target" = fuzz_ltc ]; then
        maxlen=8192
        dict=()
    fi
    # A fifth of a second of a program or transport stream takes 9 to 23 KB.
    if [ "$target" = fuzz_mpegstreams ]; then
        maxlen=65536
    fi
    echo "== $target for ${seconds}s"
    ASAN_OPTIONS=detect_leaks=0 "$build/bin/$target" -max_total_time="$seconds" -max_len="$maxlen" \
        "${dict[@]}" -print_final_stats=1 "$corpus" "$build/seeds/$target" \
        2>&1 | tee "$build/log-$target.txt" | tail -n 3
    grep -E "^(#[0-9]+|stat::number_of_executed_units|stat::peak_rss_mb)" "$build/log-$target.txt" | tail -n 3 \
        > "$build/report-$target.txt"
done
