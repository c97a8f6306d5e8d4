#!/usr/bin/env bash
# Checks that xmplay uses the qxm library through its public interface alone: it takes the qxm_ calls from the
# shared library (NEEDED libqxm, none of them defined in the program) and holds no symbol of the player's
# internals, nor needs SDL at link time. Usage: check_symbols.sh xmplay libqxm.a
# SPDX-License-Identifier: Zlib
set -euo pipefail
program=$1
core=$2
status=0

# The core's own global names (functions and data it defines, weak template copies aside), minus its
# public calls: the internals a program might have pulled in.
internal=$(nm --defined-only "$core" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ {print $3}' | grep -v '^qxm_' | sort -u)
if [ -z "$internal" ]; then
  echo "no internal symbols found in $core; the check would see nothing"
  exit 1
fi
everything=$(nm "$program" | awk '{print $NF}' | sort -u)
shared=$(comm -12 <(echo "$internal") <(echo "$everything"))
if [ -n "$shared" ]; then
  echo "$program holds internal player symbols:"
  echo "$shared" | c++filt | head -20
  status=1
fi

defined_api=$(nm --defined-only "$program" | awk '{print $NF}' | grep '^qxm_' || true)
if [ -n "$defined_api" ]; then
  echo "$program defines qxm_ calls itself instead of taking them from the shared library:"
  echo "$defined_api"
  status=1
fi
if ! nm -D --undefined-only "$program" | grep -q ' qxm_open_memory'; then
  echo "$program does not take qxm_open_memory from a shared library"
  status=1
fi

needed=$(readelf -d "$program" | awk '/NEEDED/ {print $NF}' | tr -d '[]')
if ! echo "$needed" | grep -q '^libqxm\.so'; then
  echo "$program does not link libqxm: $needed"
  status=1
fi
if echo "$needed" | grep -Eq 'SDL|asound|pulse|libGL|X11'; then
  echo "$program links an audio or video library at load time: $needed"
  status=1
fi
[ "$status" -eq 0 ] && echo "xmplay symbols ok: $(echo "$internal" | wc -l) internal names absent; needs $(echo $needed)"
exit $status
