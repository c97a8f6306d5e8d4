#!/usr/bin/env bash
# The default build and its whole test suite, under a virtual X server for the tests that draw.
# SPDX-License-Identifier: Zlib
set -euo pipefail
# Every source file names its license.
bash scripts/check-spdx.sh
# Only the player core and its own tests reach past its two front doors, qxm.h and player.h.
bash scripts/check-includes.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_TESTS=ON
cmake --build build -j"$(nproc)"
# Fewer than 20 mutable namespace-scope variables in the program's own code, read from the objects just built.
bash scripts/check-globals.sh build
xvfb-run -a -s "-screen 0 1366x768x24" bash scripts/ctest.sh build -j"$(nproc)"
