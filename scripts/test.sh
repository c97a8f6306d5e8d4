#!/usr/bin/env bash
# Builds and runs every test: installs what is missing, then runs each stage of scripts/test.d in order.
# SPDX-License-Identifier: Zlib
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
status=0
for stage in scripts/test.d/*.sh; do
  echo "=== $(basename "$stage")"
  bash "$stage" || { echo "=== FAILED: $(basename "$stage")"; status=1; }
done
exit $status
