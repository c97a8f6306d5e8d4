#!/usr/bin/env bash
# A short, bounded libFuzzer run of the XM loader and playback (every module that loads is rendered for 2 s;
# AddressSanitizer, UndefinedBehaviorSanitizer) on a seed corpus written by the test XM writer.
# FUZZ_SECONDS sets the length (default 30), FUZZ_BUILD the build folder.
# SPDX-License-Identifier: Zlib
set -euo pipefail
build="${FUZZ_BUILD:-build-fuzz}"
CC=clang CXX=clang++ cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
rm -rf "$build/seeds" "$build/short-corpus"
mkdir -p "$build/seeds" "$build/short-corpus" "$build/artifacts"
"$build/make_seeds" "$build/seeds"
"$build/load_fuzzer" -dict=fuzz/xm.dict -max_total_time="${FUZZ_SECONDS:-30}" -timeout=30 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$build/short-corpus" "$build/seeds"
