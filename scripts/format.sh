#!/usr/bin/env bash
# Formats the C and C++ sources that git tracks with .clang-format (clang-format 14: `scripts/deps.sh format`).
#   scripts/format.sh [FILE...]          rewrites the files (default: every tracked .c, .cpp and .h file)
#   scripts/format.sh --check [FILE...]  lists the files that would change, and fails if there are any
# CLANG_FORMAT names another clang-format program; other versions lay some lines out differently.
# SPDX-License-Identifier: Zlib
set -euo pipefail
cd "$(dirname "$0")/.."
format="${CLANG_FORMAT:-clang-format-14}"
command -v "$format" > /dev/null || { echo "format.sh: $format not found (scripts/deps.sh format)" >&2; exit 2; }

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
fi

if ! $check; then
  "$format" -i --style=file "${files[@]}"
  exit 0
fi
changed=0
for f in "${files[@]}"; do
  if ! "$format" --style=file "$f" | cmp -s - "$f"; then
    echo "$f"
    changed=$((changed + 1))
  fi
done
echo "$changed of ${#files[@]} files differ from .clang-format" >&2
[ "$changed" -eq 0 ]
