#!/usr/bin/env bash
# Builds the Windows program build-win/intro.exe with mingw-w64 (installs the cross compiler if missing).
# SPDX-License-Identifier: Zlib
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v x86_64-w64-mingw32-g++ >/dev/null; then bash scripts/deps.sh test; fi
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build-win --target intro -j"$(nproc)"
echo "build-win/intro.exe: $(stat -c %s build-win/intro.exe) bytes"
