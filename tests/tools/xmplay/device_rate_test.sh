#!/usr/bin/env bash
# Live play opens the device at the device's own rate: for each RATE, a private PulseAudio server whose one
# sink runs at RATE; while xmplay plays on it, the server lists xmplay's stream at that rate, so neither SDL
# nor the server converts. Usage: device_rate_test.sh XMPLAY MODULE (exit 77: skipped, no PulseAudio)
# SPDX-License-Identifier: Zlib
set -euo pipefail
xmplay=$1
module=$2
if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
  echo "no PulseAudio here; skipped"
  exit 77
fi
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

status=0
for rate in 48000 22050; do
  dir=$work/$rate
  mkdir -p "$dir/runtime" "$dir/home"
  (
    export HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime PULSE_RUNTIME_PATH=$dir/runtime PULSE_STATE_PATH=$dir/home
    exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=file:"$dir/pulse.log" \
      -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
      -L "module-null-sink sink_name=device rate=$rate channels=2"
  ) &
  pids+=($!)
  export PULSE_SERVER=unix:$dir/native
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "the sound server did not start: $(tail -5 "$dir/pulse.log")"; exit 1; }

  SDL_AUDIODRIVER=pulseaudio "$xmplay" --seconds 5 "$module" </dev/null >/dev/null 2>"$dir/err" &
  player=$!
  pids+=("$player")
  stream_format=""
  for _ in $(seq 50); do
    # One line per stream; its last column is the format, e.g. "s16le 2ch 48000Hz".
    stream_format=$(pactl list short sink-inputs 2>/dev/null | head -1 | cut -f5- || true)
    [ -n "$stream_format" ] && break
    sleep 0.1
  done
  kill "$player" 2>/dev/null || true
  echo "sink at $rate Hz: xmplay's stream ${stream_format:-did not appear}"
  if ! echo "$stream_format" | grep -q " ${rate}Hz"; then
    cat "$dir/err"
    status=1
  fi
done
exit $status
