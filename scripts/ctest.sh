#!/usr/bin/env bash
# Runs one build's CTest suite; on failure prints the failed tests' own output at the end and runs them once more.
# Usage: scripts/ctest.sh BUILD_DIR [ctest arguments...]
# With many tests running in parallel, a failed test's output is buried in the middle of the log; it is repeated
# last so the reason is where a reader of the log looks first. A test that failed and then passes when run alone
# is reported as FLAKY by name, with its first output, and does not fail the stage; one that fails again does.
# SPDX-License-Identifier: Zlib
set -uo pipefail
build=$1
shift
log="$build/ctest-last.log"
ctest --test-dir "$build" --output-on-failure "$@" 2>&1 | tee "$log"
[ "${PIPESTATUS[0]}" -eq 0 ] && exit 0

echo
echo "=== output of the failed tests, first run ($build)"
# A failed test's block is its result line and the output ctest prints after it, up to the next result or start.
awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /{ show = ($0 !~ / Passed /) }
     /^ *Start +[0-9]+: /{ show = 0 }
     /^[0-9]+% tests passed/{ show = 0 }
     show' "$log"

echo "=== the failed tests again, one at a time ($build)"
if ctest --test-dir "$build" --rerun-failed --output-on-failure "$@" -j1; then
  echo "=== FLAKY ($build): these failed once and passed when run again:"
  sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log" | sed '1d;$d'
  exit 0
fi
exit 1
