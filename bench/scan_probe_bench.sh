#!/usr/bin/env bash
# The camera scan against the plain tools on the same files, in one run: the scan as it is (its
# own prober, tollamere-probe), the scan through FFprobe as before (the same program without the
# prober beside it), a serial shell loop of the FFprobe command, xargs running that command on
# every core, and MediaInfo's JSON over the folder (scripts/setup --bench installs it). Prints each
# wall time and the ratios. Usage: bench/scan_probe_bench.sh BUILD_DIR [FILES]
set -euo pipefail
build="${1:?usage: bench/scan_probe_bench.sh BUILD_DIR [FILES]}"
files="${2:-400}"
cli="$build/bin/tollamere-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/settings"
mkdir -p "$work/shoot" "$work/ffprobe-only"
ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -ac 2 -c:v mpeg4 \
    -timecode 01:00:00:00 -t 2 "$work/one.mov"
for i in $(seq 1 "$files"); do
    cp "$work/one.mov" "$work/shoot/C$(printf %03d "$i").mov"
done
# Without tollamere-probe beside it, the scan describes every file with FFprobe.
cp "$cli" "$work/ffprobe-only/tollamere-cli"

now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { print a - b }'; }

start=$(now)
"$cli" scan "$work/shoot" --rate 25 > /dev/null
tool=$(since "$start")

start=$(now)
"$work/ffprobe-only/tollamere-cli" scan "$work/shoot" --rate 25 > /dev/null
previous=$(since "$start")

start=$(now)
for f in "$work"/shoot/*.mov; do
    ffprobe -hide_banner -v error -print_format json -show_format -show_streams "$f" > /dev/null
done
loop=$(since "$start")

cores=$(nproc)
start=$(now)
printf '%s\0' "$work"/shoot/*.mov | xargs -0 -n 1 -P "$cores" \
    ffprobe -hide_banner -v error -print_format json -show_format -show_streams > /dev/null
xargs_time=$(since "$start")

mediainfo_time=0
if command -v mediainfo > /dev/null; then
    start=$(now)
    mediainfo --Output=JSON "$work/shoot" > /dev/null
    mediainfo_time=$(since "$start")
fi

awk -v n="$files" -v t="$tool" -v p="$previous" -v l="$loop" -v x="$xargs_time" -v c="$cores" -v m="$mediainfo_time" 'BEGIN {
    printf "camera files: %d\n", n
    printf "tollamere-cli scan (own prober): %.2f s\n", t
    printf "tollamere-cli scan through FFprobe (before): %.2f s, ratio to it %.3f\n", p, t / p
    printf "serial FFprobe loop: %.2f s, ratio to it %.3f\n", l, t / l
    printf "xargs -P %d over the same FFprobe commands: %.2f s, ratio to it %.3f\n", c, x, t / x
    if (m > 0) printf "mediainfo --Output=JSON over the folder: %.2f s, ratio to it %.3f\n", m, t / m }'
