#!/usr/bin/env bash
# The intro in a web page: the web build, then its page in headless Chromium against the native program
# (still frames at 0.5 s and 13 s, the running page against real time, the first ten seconds of audio, a page
# held to 10 frames a second, Escape). Installs Emscripten, Chromium and the
# browser driver (npm, from the lockfile) for this stage only.
# SPDX-License-Identifier: Zlib
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/build-web.sh

# The native program and player to compare with.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target intro xmplay -j"$(nproc)"

(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/web_test.mjs build-web build
