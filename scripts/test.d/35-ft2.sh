#!/usr/bin/env bash
# The check against FastTracker 2's behaviour: small modules, one or a few per behaviour, rendered by qxm and by
# libopenmpt (Debian's libopenmpt-dev, test-only) and compared row by row (tests/player/ft2, docs/testing.md).
# A case expected to match that differs fails the stage; pending cases are listed as SKIP with their reason.
# SPDX-License-Identifier: Zlib
set -euo pipefail
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_TESTS=ON
cmake --build build --target ft2_compare -j"$(nproc)"
build/ft2_compare --playback ft2
