#!/usr/bin/env bash
# The scan of camera files against a serial shell loop of the same FFprobe command on the same
# files, in one run: prints both wall times and their ratio, and for scale the ratio of the same
# commands run by xargs on every core (the best any parallel scan can do here). Usage:
# bench/scan_probe_bench.sh BUILD_DIR [FILES]
set -euo pipefail
build="${1:?usage: bench/scan_probe_bench.sh BUILD_DIR [FILES]}"
files="${2:-40}"
cli="$build/bin/tollamere-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/settings"
mkdir -p "$work/shoot"
ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -ac 2 -c:v mpeg4 \
    -timecode 01:00:00:00 -t 2 "$work/one.mov"
for i in $(seq 1 "$files"); do
    cp "$work/one.mov" "$work/shoot/C$(printf %03d "$i").mov"
done

now() { date +%s.%N; }
start=$(now)
"$cli" scan "$work/shoot" --rate 25 > /dev/null
tool=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

start=$(now)
for f in "$work"/shoot/*.mov; do
    ffprobe -hide_banner -v error -print_format json -show_format -show_streams "$f" > /dev/null
done
loop=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

cores=$(nproc)
start=$(now)
printf '%s\0' "$work"/shoot/*.mov | xargs -0 -n 1 -P "$cores" \
    ffprobe -hide_banner -v error -print_format json -show_format -show_streams > /dev/null
xargs_time=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

awk -v n="$files" -v t="$tool" -v l="$loop" -v x="$xargs_time" -v c="$cores" 'BEGIN {
    printf "camera files: %d\ntollamere-cli scan: %.2f s\nserial FFprobe loop: %.2f s\nratio: %.3f\n", n, t, l, t / l
    printf "xargs -P %d over the same FFprobe commands: %.2f s, ratio %.3f\n", c, x, x / l }'
