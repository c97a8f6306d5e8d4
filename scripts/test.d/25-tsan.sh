#!/usr/bin/env bash
# The player's tests under ThreadSanitizer: the mixer thread, the audio callback and the caller's thread
# must share nothing without ordering.
set -euo pipefail
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_SANITIZE=thread
cmake --build build-tsan -j"$(nproc)"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# Some kernels randomise addresses more than ThreadSanitizer's memory layout allows; run without that.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
"${run[@]}" ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" -R '^player'
