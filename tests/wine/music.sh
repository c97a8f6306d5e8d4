#!/usr/bin/env bash
# Music under Wine: the intro plays its song through waveOut into a private PulseAudio server whose sink
# writes to a pipe; the captured frames must equal the offline render of the intro's song.
# SPDX-License-Identifier: Zlib
set -euo pipefail
. "$(dirname "$0")/lib.sh"

CHECK=${WINE_CAPTURE_CHECK:-$PWD/build/wine_capture_check}
[ -x "$CHECK" ] || fail "$CHECK is missing (cmake --build build --target wine_capture_check)"
SECONDS_PLAYED=${SECONDS_PLAYED:-6}

start_x 1366 768
use_prefix
start_sound_server
start_intro
answer n
wait_for intro_geometry || fail "no intro window after No"
geometry=$(intro_geometry)
wait_for "pactl list short sink-inputs | grep -q ." || fail "the intro opened no sound stream"
sleep "$SECONDS_PLAYED"
pointer_to "$geometry"
end_with_escape
expect_exit 0
# A third of the time played must have come through as sound; the rest allows for start-up, the
# server's gaps and quiet stretches of the song.
"$CHECK" "$WORK/capture.raw" "$((SECONDS_PLAYED / 3))" || fail "the captured sound is not the song"
echo "ok: waveOut plays the song frame for frame"
