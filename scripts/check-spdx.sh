#!/usr/bin/env bash
# Lists the tracked source files whose opening lines carry no SPDX license line; exit status 1 when any.
# SPDX-License-Identifier: Zlib
set -euo pipefail
cd "$(dirname "$0")/.."
missing=0
while IFS= read -r path; do
  case "$path" in
    *.cpp|*.h|*.c|*.mjs|*.js|*.sh|*.cmake|*/CMakeLists.txt|CMakeLists.txt|*.in|*.map|*.html|*.dict|*.py|*.1) ;;
    *) continue ;;
  esac
  [ -f "$path" ] || continue
  if ! head -n 12 "$path" | grep -q "SPDX-License-Identifier: Zlib"; then
    echo "no SPDX line: $path"
    missing=1
  fi
done < <(git ls-files)
exit $missing
