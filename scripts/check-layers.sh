#!/usr/bin/env bash
# Proves the build refuses an include that crosses a layer: builds each probe of cmake/layer_probes.cmake in
# BUILD_DIR (configured, tests on); every refused include must fail for want of the header, every allowed one
# must compile. Exit status 1 when any probe answers wrongly.
# SPDX-License-Identifier: Zlib
set -euo pipefail
build=${1:?usage: check-layers.sh BUILD_DIR}
list=$build/layer_probes.txt
[ -f "$list" ] || { echo "no $list: configure $build with tests on first"; exit 1; }

names=()
while read -r name target refused_header allowed_header; do
  [ -n "$name" ] || continue
  names+=("$name")
done <"$list"
[ "${#names[@]}" -gt 0 ] || { echo "no probes in $list"; exit 1; }

status=0
# The allowed includes, in one build: each compiles with its target's own include path.
if ! out=$(cmake --build "$build" -j3 --target layer_probes_allowed 2>&1); then
  echo "$out" | grep -E 'error|Error' | head -20
  echo "FAIL: an allowed include does not compile"
  status=1
fi
# The refused ones, in one build that keeps going past each failure; the compiler names the probe's source and
# the header it did not find. One job, so that no two compilers' messages run into each other.
case "$(grep -E '^CMAKE_GENERATOR:' "$build/CMakeCache.txt")" in
  *Ninja*) keep_going=(-k 0) ;;
  *) keep_going=(-k) ;;
esac
out=$(cmake --build "$build" -j1 --target layer_probes_refused -- "${keep_going[@]}" 2>&1) || true
while read -r name target refused_header allowed_header; do
  [ -n "$name" ] || continue
  # GCC says "HEADER: No such file", clang "'HEADER' file not found".
  missing="(${refused_header}: No such file|'${refused_header}' file not found)"
  if ! grep -qE "layer_probe_${name}\.cpp:[0-9]+:[0-9]+: fatal error: $missing" <<<"$out"; then
    echo "$out" | grep -F "layer_probe_${name}." | head -5
    echo "FAIL: $target reaches $refused_header (layer_probe_$name did not fail for want of it)"
    status=1
  fi
done <"$list"
[ $status -ne 0 ] || echo "layers: ${#names[@]} crossings refused, the ${#names[@]} matching includes allowed"
exit $status
