# Shared steps of the Wine tests: a private X server and Wine prefix, starting intro.exe, answering its
# question, finding its window, grabbing the screen and waiting for the exit status. Sourced by the tests.
# SPDX-License-Identifier: Zlib

QUESTION_CAPTION="By Vostrell & Ombrisk"
INTRO_EXE=${INTRO_EXE:-$PWD/build-win/intro.exe}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

fail() { echo "FAIL: $*" >&2; exit 1; }

# WORK: a fresh temporary folder for this test, removed with everything in it at exit.
WORK=$(mktemp -d)
cleanup() {
    set +e
    if [ -n "${INTRO_PID:-}" ]; then kill "$INTRO_PID" 2>/dev/null; fi
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null
        wineserver -w 2>/dev/null
    fi
    if [ -n "${PULSE_PID:-}" ]; then kill "$PULSE_PID" 2>/dev/null; wait "$PULSE_PID" 2>/dev/null; fi
    if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'echo "FAIL: ${BASH_SOURCE[0]}:$LINENO: $BASH_COMMAND" >&2' ERR

# wait_for CONDITION-COMMAND [TRIES]: polls every 0.1 s (400 times by default) until the command succeeds;
# false when it never does. Generous, for a busy machine.
wait_for() {
    local tries=${2:-400}
    while ! eval "$1" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# start_x WIDTH HEIGHT: a private Xvfb with one screen of that size; sets DISPLAY.
start_x() {
    Xvfb -displayfd 5 -screen 0 "$1x$2x24" -nolisten tcp -noreset 5>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_for "[ -s '$WORK/display' ]" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$(head -n1 "$WORK/display")"
}

# use_prefix: the Wine prefix for this test. WINE_TEMPLATE_PREFIX (made by make_template_prefix) is
# copied when given, which is much faster than a new one; either way the prefix belongs to this test.
use_prefix() {
    export WINEPREFIX="$WORK/prefix"
    if [ -n "${WINE_TEMPLATE_PREFIX:-}" ]; then
        cp -a "$WINE_TEMPLATE_PREFIX" "$WINEPREFIX"
    else
        make_template_prefix "$WINEPREFIX"
    fi
    # Wine's only sound driver is PulseAudio, so no other device stands in when there is no server.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1 || fail "wine reg failed"
}

# make_template_prefix DIR: a new Wine prefix owned by the running user, created offline (no Mono, no Gecko).
make_template_prefix() {
    mkdir -p "$1"
    WINEPREFIX="$1" wine wineboot -i >"$WORK/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -5 "$WORK/wineboot.log")"
    WINEPREFIX="$1" wineserver -w
}

# start_intro: runs intro.exe in the background; its exit status lands in $WORK/status.
start_intro() {
    rm -f "$WORK/status"
    (
        set +e
        wine "$INTRO_EXE" </dev/null >"$WORK/intro.log" 2>&1
        echo $? >"$WORK/status"
    ) &
    INTRO_PID=$!
}

question_shown() { xwininfo -name "$QUESTION_CAPTION" >/dev/null 2>&1; }

# answer KEY: waits for the question and presses KEY until the box is gone (Wine takes keys only once
# the box is active, a moment after it is mapped).
answer() {
    wait_for question_shown || fail "the question did not appear"
    local tries=150
    while question_shown; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "the question did not take the key $1"
        xdotool key "$1"
        sleep 0.2
    done
}

# start_sound_server: a private PulseAudio server whose one sink writes s16le 44100 Hz stereo, paced by the
# system clock, into a pipe that is copied to $WORK/capture.raw; Wine's PulseAudio driver connects to it.
start_sound_server() {
    mkdir -p "$WORK/pulse/runtime" "$WORK/pulse/home"
    mkfifo "$WORK/pulse/sink.fifo"
    cat "$WORK/pulse/sink.fifo" >"$WORK/capture.raw" &
    (
        export HOME="$WORK/pulse/home" XDG_RUNTIME_DIR="$WORK/pulse/runtime" PULSE_RUNTIME_PATH="$WORK/pulse/runtime"
        export PULSE_STATE_PATH="$WORK/pulse/home"
        exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=file:"$WORK/pulse.log" \
            -L "module-native-protocol-unix socket=$WORK/pulse/native auth-anonymous=1" \
            -L "module-pipe-sink file=$WORK/pulse/sink.fifo sink_name=capture format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes"
    ) &
    PULSE_PID=$!
    export PULSE_SERVER="unix:$WORK/pulse/native"
    wait_for "pactl info" || fail "the sound server did not start: $(tail -5 "$WORK/pulse.log")"
}

# intro_geometry: WIDTHxHEIGHT+X+Y of intro.exe's top-level window larger than the question box.
intro_geometry() {
    xwininfo -root -children | awk '/"intro.exe"/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+[+-]/) print $i }' |
        awk -F'[x+]' '$1 > 200 { print; exit }' | grep .
}

# grab FILE: the whole screen as PNG.
grab() { import -window root "$1" 2>/dev/null; }

# differing_pixels A B: how many pixels differ between two grabs.
differing_pixels() { { compare -metric AE "$1" "$2" null: 2>&1 || true; } | cut -d' ' -f1; }

# expect_frames_drawn: the picture changes between two grabs (the scene moves). Drawing may start a while
# after the window appears (software OpenGL on a busy machine), so grabs are repeated for up to a minute.
expect_frames_drawn() {
    local tries=120 changed
    grab "$WORK/a.png" || fail "screen grab failed"
    while :; do
        sleep 0.5
        grab "$WORK/b.png" || fail "screen grab failed"
        changed=$(differing_pixels "$WORK/a.png" "$WORK/b.png")
        [ "${changed%.*}" -gt 1000 ] 2>/dev/null && return 0
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "the picture did not change between two grabs ($changed pixels)"
        mv "$WORK/b.png" "$WORK/a.png"
    done
}

# press_escape: holds Escape long enough for the frame loop to see it down (it ends only on 0x8001, down
# and newly pressed; a press that falls between two frames reads 0x0001 and is ignored, as on Windows).
press_escape() {
    xdotool keydown Escape
    sleep 0.3
    xdotool keyup Escape
}

# end_with_escape: presses Escape until intro.exe ends (a very slow frame can miss one press), at most 5 times.
end_with_escape() {
    local presses=5
    while [ ! -s "$WORK/status" ] && [ "$presses" -gt 0 ]; do
        press_escape
        presses=$((presses - 1))
        wait_for "[ -s '$WORK/status' ]" 30 || true
    done
}

# pointer_to GEOMETRY: the pointer over the window, so the keys go to it (no window manager runs).
pointer_to() {
    local w h x y
    IFS='x+' read -r w h x y <<<"$1"
    xdotool mousemove $((x + w / 2)) $((y + h / 2))
}

# expect_exit STATUS: waits for intro.exe to end and checks its exit status.
expect_exit() {
    wait_for "[ -s '$WORK/status' ]" || fail "intro.exe did not end"
    INTRO_PID=
    local status
    status=$(cat "$WORK/status")
    [ "$status" = "$1" ] || fail "exit status $status, expected $1"
}
