#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/.
# SPDX-License-Identifier: Zlib
set -euo pipefail
build=build-sanitize
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_SANITIZE=address,undefined
cmake --build "$build" -j"$(nproc)"
# Leaks inside the system's GL, X and SDL libraries are theirs; the rendering context is kept for the whole
# run and left to the operating system at exit, by design. Other leaks in our code still fail the run.
cat > "$build/lsan.supp" <<'SUPP'
leak:platform_create_context
leak:libGL
leak:libGLX
leak:libglapi
leak:libEGL
leak:libLLVM
leak:libgallium
leak:_dri.so
leak:swrast_dri
leak:libX11
leak:libxcb
leak:libSDL2
leak:libdbus
leak:libpulse
leak:libasound
leak:libfontconfig
SUPP
# The intro program itself keeps its start-up allocations (window, context, driver state) until the process
# ends, by design; the driver it unloads at exit leaves stacks nothing can match. Its leak check is off
# (per program name, through asan-%b.options); the test programs keep theirs.
echo "detect_leaks=0" > "$build/asan-intro.options"
# The fixed-function layer's tests draw through EGL on llvmpipe, whose rasteriser threads are still alive at
# exit; there the leak checker's own thread-suspending tracer crashes (signal 11 after every test passed), so
# that one program runs without the exit-time leak check too. Address and undefined-behaviour checks stay on.
echo "detect_leaks=0" > "$build/asan-fixed_gl_tests.options"
export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1:strict_string_checks=1:include_if_exists=$PWD/$build/asan-%b.options"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/$build/lsan.supp:print_suppressions=0"
# Some kernels randomise addresses more than the sanitizers' fixed shadow layout allows, which makes a run fail
# now and then for no fault of the code; run without that randomisation where the system lets us.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
# The scene-clock test holds the live picture against real time within 2%; a sanitized intro draws its frames
# so slowly beside the other tests that the picture on screen lags the clock by more than that. The normal
# build's stage checks the timing; this stage checks memory and undefined behaviour.
"${run[@]}" xvfb-run -a -s "-screen 0 1366x768x24" bash scripts/ctest.sh "$build" -j"$(nproc)" \
  -E '^IntroUnderXvfb[.]SceneClockFollowsRealTime$'

