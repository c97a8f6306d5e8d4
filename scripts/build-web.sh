#!/usr/bin/env bash
# Builds the intro for web browsers into build-web/: index.html, intro.js and intro.wasm (song and logo inside).
# SPDX-License-Identifier: Zlib
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh web
# Debian's Emscripten finds its JavaScript modules (acorn, ...) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
mkdir -p build-web
emcmake cmake -S . -B build-web/cmake -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF > build-web/cmake.log 2>&1 ||
  { cat build-web/cmake.log; exit 1; }
cmake --build build-web/cmake -j4 --target intro
cp build-web/cmake/index.html build-web/cmake/intro.js build-web/cmake/intro.wasm build-web/
echo "Built build-web/:"
for f in index.html intro.js intro.wasm; do printf '  %-11s %8d bytes\n' "$f" "$(stat -c %s "build-web/$f")"; done
echo "Serve it with: bash scripts/serve-web.sh"
