#!/usr/bin/env bash
# Checks the qxm libraries' symbols: the static core needs nothing from the platform layer or SDL, and the
# shared library exports only qxm_ names. Usage: check_symbols.sh libqxm.a libqxm.so
# SPDX-License-Identifier: Zlib
set -euo pipefail
static_lib=$1
shared_lib=$2
status=0

platform=$(nm -C --undefined-only "$static_lib" | awk '{print $NF}' |
  grep -E '^(waveout_|platform_|SDL_|dummy_)' | sort -u || true)
if [ -n "$platform" ]; then
  echo "$static_lib needs platform symbols:"
  echo "$platform"
  status=1
fi

# Defined dynamic symbols, without the version node (type A).
exported=$(nm -D --defined-only "$shared_lib" | awk '$2 != "A" {print $3}' | sed 's/@.*//' | sort -u)
foreign=$(echo "$exported" | grep -v '^qxm_' || true)
if [ -n "$foreign" ]; then
  echo "$shared_lib exports names without the qxm_ prefix:"
  echo "$foreign"
  status=1
fi
if ! echo "$exported" | grep -qx 'qxm_open_memory'; then
  echo "$shared_lib does not export qxm_open_memory"
  status=1
fi
[ "$status" -eq 0 ] && echo "symbols ok: $(echo "$exported" | wc -l) exported, all qxm_"
exit $status
