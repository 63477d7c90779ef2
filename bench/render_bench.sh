#!/usr/bin/env bash
# The render's own overhead: renders a folder of clips with tollamere-cli render, then runs the
# very same FFmpeg commands (from --dry-run) in a plain shell loop, and prints both wall times
# and their ratio. Usage: bench/render_bench.sh BUILD_DIR [CLIPS] [SECONDS_EACH]
set -euo pipefail
build="${1:?usage: bench/render_bench.sh BUILD_DIR [CLIPS] [SECONDS_EACH]}"
clips="${2:-12}"
seconds="${3:-20}"
cli="$build/bin/tollamere-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/settings"
mkdir -p "$work/shoot"

for i in $(seq 1 "$clips"); do
    ffmpeg -v error -y -f lavfi -i "sine=frequency=$((200 + i * 10)):sample_rate=48000:duration=$seconds" -ac 2 \
        -write_bext 1 -metadata time_reference=$((1728000000 + i * 48000 * 60)) \
        -metadata description=$'sSCENE=1\r\nsTAKE='"$i"$'\r\nsSPEED=025.000-ND\r\n' \
        "$work/shoot/T$(printf %03d "$i").wav"
done
options=(--rate 25 --channels 1,2 --codec aac --no-video --no-burn-in --no-gain --no-retain-subfolders)

now() { date +%s.%N; }
start=$(now)
"$cli" render "$work/shoot" --out "$work/tool" "${options[@]}" > /dev/null 2>&1
tool=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

"$cli" render "$work/shoot" --out "$work/loop" "${options[@]}" --dry-run > "$work/commands.sh"
mkdir -p "$work/loop"
start=$(now)
while IFS= read -r line; do
    eval "$line" < /dev/null > /dev/null 2>&1
done < "$work/commands.sh"
loop=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

awk -v c="$clips" -v s="$seconds" -v t="$tool" -v l="$loop" 'BEGIN {
    printf "clips: %d of %d s\ntollamere-cli render: %.2f s\nshell loop, same commands: %.2f s\nratio: %.3f\n", c, s, t, l, t / l }'
