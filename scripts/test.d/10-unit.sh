#!/usr/bin/env bash
# The default build and its whole test suite, under a virtual X server for the tests that draw.
# SPDX-License-Identifier: Zlib
set -euo pipefail
# Every source file names its license.
bash scripts/check-spdx.sh
# No file includes one from a higher layer, and only the player and its own tests reach past its two front
# doors, qxm.h and player.h; the check itself refuses a table of crossings and accepts their neighbours.
bash scripts/check-includes-test.sh
bash scripts/check-includes.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_TESTS=ON
cmake --build build -j"$(nproc)"
# The build refuses an include that crosses a layer.
bash scripts/check-layers.sh build
# Fewer than 20 mutable namespace-scope variables in the program's own code, read from the objects just built.
bash scripts/check-globals.sh build
xvfb-run -a -s "-screen 0 1366x768x24" bash scripts/ctest.sh build -j"$(nproc)"
