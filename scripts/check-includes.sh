#!/usr/bin/env bash
# Lists the tracked files outside the player core and its own tests, benchmarks and fuzzers that include a
# player/ header other than the two front doors, qxm.h (the C library) and player.h (the intro's module
# interface); exit status 1 when any.
# SPDX-License-Identifier: Zlib
set -euo pipefail
cd "$(dirname "$0")/.."
found=0
while IFS= read -r path; do
  case "$path" in
    *.cpp|*.h|*.c) ;;
    *) continue ;;
  esac
  case "$path" in
    # The player's tests include the FastTracker 2 comparison, which writes its modules with the format's
    # flag constants; tests/support holds the song fixtures they share with the benchmarks.
    player/*|tests/player/*|tests/support/*|bench/*|fuzz/*) continue ;;
  esac
  [ -f "$path" ] || continue
  while IFS= read -r line; do
    echo "internal player header: $path: $line"
    found=1
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"player/' "$path" |
           grep -vE '"player/(qxm|player)\.h"' || true)
done < <(git ls-files)
exit $found
