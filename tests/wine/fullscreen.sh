#!/usr/bin/env bash
# Full screen under Wine: Yes at the question on a 1024x768 screen switches the display to 1024x768, the
# window covers it from (0,0) and frames are drawn; Escape ends with status 0. On a screen that offers no
# 1024x768 mode the change is refused and the program ends with status -1 (255 as Wine reports it).
# SPDX-License-Identifier: Zlib
set -euo pipefail
. "$(dirname "$0")/lib.sh"

case "${1:-accepted}" in
accepted)
    start_x 1024 768
    use_prefix
    export PULSE_SERVER="unix:$WORK/no-server"
    start_intro
    answer Return
    wait_for intro_geometry || fail "no intro window after Yes"
    geometry=$(intro_geometry)
    [ "$geometry" = "1024x768+0+0" ] || fail "window at $geometry, expected 1024x768+0+0"
    expect_frames_drawn
    pointer_to "$geometry"
    end_with_escape
    expect_exit 0
    echo "ok: full screen on a 1024x768 screen"
    ;;
refused)
    start_x 800 600
    use_prefix
    export PULSE_SERVER="unix:$WORK/no-server"
    start_intro
    answer Return
    expect_exit 255
    echo "ok: full screen refused on an 800x600 screen"
    ;;
*) fail "usage: fullscreen.sh [accepted|refused]" ;;
esac
