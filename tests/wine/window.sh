#!/usr/bin/env bash
# Window mode under Wine: No at the question gives the 800x600 window centred on a 1366x768 screen, it draws
# moving frames with no sound server, it keeps taking its messages (Wine, like Windows, calls a window hung
# when its queue goes unread for 5 s), and Escape and every kind of close request end it with status 0:
# Alt+F4, a posted SC_CLOSE (the taskbar's Close) and a sent WM_CLOSE (a task manager's End task).
# SPDX-License-Identifier: Zlib
set -euo pipefail
. "$(dirname "$0")/lib.sh"

start_x 1366 768
use_prefix
export PULSE_SERVER="unix:$WORK/no-server"
x86_64-w64-mingw32-gcc -O2 -o "$WORK/window_check.exe" "$(dirname "$0")/window_check.c" ||
    fail "cannot build window_check.exe"

for ending in escape alt+F4 post-close send-close; do
    start_intro
    answer n
    wait_for intro_geometry || fail "no intro window after No"
    geometry=$(intro_geometry)
    shown_at=$SECONDS
    [ "$geometry" = "800x600+283+84" ] || fail "window at $geometry, expected 800x600+283+84"
    expect_frames_drawn
    pointer_to "$geometry"
    case "$ending" in
    escape)
        # Hung is only reported after 5 s without a look at the queue.
        sleep $((shown_at + 6 - SECONDS > 0 ? shown_at + 6 - SECONDS : 0))
        hung=0
        wine "$WORK/window_check.exe" hung || hung=$?
        [ "$hung" = 0 ] || fail "the window is not taking its messages (window_check status $hung)"
        end_with_escape
        ;;
    alt+F4) xdotool key alt+F4 ;;
    *) wine "$WORK/window_check.exe" "$ending" || fail "window_check $ending failed" ;;
    esac
    expect_exit 0
    echo "ok: window mode, ended by $ending"
done
