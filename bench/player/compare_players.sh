#!/usr/bin/env bash
# Optional, not part of the tests: CPU time of xmplay against xmp (libxmp) and openmpt123 (libopenmpt) on generated modules.
# Usage: bench/player/compare_players.sh [BUILD_DIR] [SECONDS]
# Each player renders the first SECONDS (default 60) of every module in the corpus to a 16-bit stereo
# 44100 Hz WAV file with linear interpolation; the total user + system CPU seconds of each player is printed.
# The corpus is build/corpus (written by make_corpus) plus the intro's song. xmp and openmpt123 are Debian's
# packages of the same names; a player that is not installed is skipped. Nothing here is installed for you.
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
corpus="$build/corpus"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$corpus"
"$build/make_corpus" "$corpus"
modules=("$corpus"/*.xm)
[ -f "$build/quendarel.xm" ] && modules+=("$build/quendarel.xm")

render_all() {  # runs "$@" once per module, the module path in place of the word MODULE
  for module in "${modules[@]}"; do
    local args=()
    for a in "$@"; do args+=("${a//MODULE/$module}"); done
    "${args[@]}" >/dev/null 2>&1 || echo "  failed on $module" >&2
  done
}

cpu_seconds() {  # user + system CPU seconds of render_all "$@"
  local TIMEFORMAT='%3U %3S'
  { time render_all "$@" 2>/dev/null; } 2>&1 | awk '{ printf "%.2f", $1 + $2 }'
}

echo "${#modules[@]} modules, ${seconds} s each"
printf '%-12s %s s CPU\n' xmplay "$(cpu_seconds "$build/xmplay" --wav "$out/x.wav" --seconds "$seconds" MODULE)"
if command -v xmp >/dev/null; then
  printf '%-12s %s s CPU\n' xmp "$(cpu_seconds xmp -q -i linear -f 44100 -t "$seconds" -o "$out/l.wav" MODULE)"
else
  echo "xmp          not installed"
fi
if command -v openmpt123 >/dev/null; then
  printf '%-12s %s s CPU\n' openmpt123 "$(cpu_seconds openmpt123 --quiet --batch --force --filter 2 --no-float \
    --samplerate 44100 --end-time "$seconds" -o "$out/o.wav" MODULE)"
else
  echo "openmpt123   not installed"
fi
