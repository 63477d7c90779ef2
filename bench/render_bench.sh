#!/usr/bin/env bash
# The render against a plain shell loop of the very same FFmpeg commands (from --dry-run), run one
# after another, on the same files in one run: prints both wall times and their ratio.
# Usage: bench/render_bench.sh BUILD_DIR [CLIPS] [SECONDS_EACH] [JOBS] [audio|video]
set -euo pipefail
build="${1:?usage: bench/render_bench.sh BUILD_DIR [CLIPS] [SECONDS_EACH] [JOBS] [audio|video]}"
clips="${2:-12}"
seconds="${3:-20}"
jobs="${4:-1}"
kind="${5:-audio}"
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
options=(--rate 25 --channels 1,2 --codec aac --no-gain --no-retain-subfolders)
if [ "$kind" = video ]; then
    options+=(--burn-in --no-video --size 640x360)
else
    options+=(--no-video --no-burn-in)
fi

now() { date +%s.%N; }
start=$(now)
"$cli" render "$work/shoot" --out "$work/tool" "${options[@]}" -j "$jobs" > /dev/null 2>&1
tool=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

"$cli" render "$work/shoot" --out "$work/loop" "${options[@]}" --dry-run > "$work/commands.sh"
mkdir -p "$work/loop"
start=$(now)
while IFS= read -r line; do
    eval "$line" < /dev/null > /dev/null 2>&1
done < "$work/commands.sh"
loop=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

awk -v c="$clips" -v s="$seconds" -v j="$jobs" -v k="$kind" -v t="$tool" -v l="$loop" 'BEGIN {
    printf "clips: %d of %d s, %s, -j %d\ntollamere-cli render: %.2f s\nshell loop, same commands: %.2f s\nratio: %.3f\n", c, s, k, j, t, l, t / l }'
