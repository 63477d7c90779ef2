#!/usr/bin/env bash
# The scan of broadcast-wave recordings against MediaInfo's JSON over the same folder, in one
# run: prints both wall times and their ratio. Usage: bench/wav_scan_bench.sh BUILD_DIR [FILES]
set -euo pipefail
build="${1:?usage: bench/wav_scan_bench.sh BUILD_DIR [FILES]}"
files="${2:-50000}"
cli="$build/bin/tollamere-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/settings"
mkdir -p "$work/shoot"
ffmpeg -v error -y -f lavfi -i sine=sample_rate=48000:duration=0.1 -ac 2 -write_bext 1 \
    -metadata time_reference=1728000000 -metadata description=$'sSCENE=1\r\nsTAKE=1\r\nsSPEED=025.000-ND\r\n' \
    "$work/one.wav"
for i in $(seq 1 "$files"); do
    ln "$work/one.wav" "$work/shoot/T$(printf %05d "$i").wav"
done

now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { print a - b }'; }
start=$(now)
"$cli" scan "$work/shoot" --rate 25 > /dev/null
tool=$(since "$start")
start=$(now)
mediainfo --Output=JSON "$work/shoot" > /dev/null
mediainfo_time=$(since "$start")
awk -v n="$files" -v t="$tool" -v m="$mediainfo_time" 'BEGIN {
    printf "recordings: %d\ntollamere-cli scan: %.2f s\nmediainfo --Output=JSON: %.2f s\nratio: %.3f\n", n, t, m, t / m }'
