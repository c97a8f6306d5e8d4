#!/usr/bin/env bash
# Window mode under Wine: No at the question gives the 800x600 window centred on a 1366x768 screen, it draws
# moving frames with no sound server, it keeps taking its messages (Wine, like Windows, calls a window hung
# when its queue goes unread for 5 s), and both Escape and a close request (Alt+F4) end it with status 0.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

start_x 1366 768
use_prefix
export PULSE_SERVER="unix:$WORK/no-server"
x86_64-w64-mingw32-gcc -O2 -o "$WORK/hung_check.exe" "$(dirname "$0")/hung_check.c" || fail "cannot build hung_check.exe"

for ending in escape close; do
    start_intro
    answer n
    wait_for intro_geometry || fail "no intro window after No"
    geometry=$(intro_geometry)
    shown_at=$SECONDS
    [ "$geometry" = "800x600+283+84" ] || fail "window at $geometry, expected 800x600+283+84"
    expect_frames_drawn
    if [ "$ending" = escape ]; then
        # Hung is only reported after 5 s without a look at the queue.
        sleep $((shown_at + 6 - SECONDS > 0 ? shown_at + 6 - SECONDS : 0))
        hung=0
        wine "$WORK/hung_check.exe" || hung=$?
        [ "$hung" = 0 ] || fail "the window is not taking its messages (hung_check status $hung)"
    fi
    pointer_to "$geometry"
    if [ "$ending" = escape ]; then end_with_escape; else xdotool key alt+F4; fi
    expect_exit 0
    echo "ok: window mode, ended by $ending"
done
