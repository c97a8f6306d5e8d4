#!/usr/bin/env bash
# The player's tests under ThreadSanitizer: the mixer thread, the audio callback and the caller's thread
# must share nothing without ordering. Runs every player test program of the build (player_*test*).
# SPDX-License-Identifier: Zlib
set -euo pipefail
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_SANITIZE=thread
cmake --build build-tsan -j"$(nproc)"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# Some kernels randomise addresses more than ThreadSanitizer's memory layout allows; run without that.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
status=0
found=0
for program in build-tsan/player_*test*; do
  [ -x "$program" ] || continue
  found=1
  echo "--- $program"
  "${run[@]}" "$program" --gtest_brief=1 || status=1
done
[ "$found" -eq 1 ] || { echo "no player test programs in build-tsan"; exit 1; }
exit $status
