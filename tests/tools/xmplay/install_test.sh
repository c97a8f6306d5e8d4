#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the tree elsewhere, and checks that bin/xmplay runs from
# there (finding libqxm beside it without LD_LIBRARY_PATH) and that share/man/man1/xmplay.1 renders with man.
# Usage: install_test.sh BUILD_DIR MODULE
# SPDX-License-Identifier: Zlib
set -euo pipefail
build=$1
module=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
mv "$work/prefix" "$work/moved"
program=$work/moved/bin/xmplay
page=$work/moved/share/man/man1/xmplay.1
[ -x "$program" ] || { echo "no bin/xmplay installed"; exit 1; }
[ -f "$page" ] || { echo "no share/man/man1/xmplay.1 installed"; exit 1; }

version=$(env -u LD_LIBRARY_PATH "$program" --version)
echo "$version" | grep -Eq '^xmplay [0-9]+\.[0-9]+\.[0-9]+ \(qxm library [0-9.]+\)$' || {
  echo "unexpected --version: $version"; exit 1; }
env -u LD_LIBRARY_PATH "$program" --wav "$work/out.wav" --seconds 1 "$module"
[ "$(stat -c %s "$work/out.wav")" -eq $((44 + 44100 * 4)) ] || { echo "the installed xmplay rendered a wrong length"; exit 1; }

# The page renders without a warning from man or groff, with its sections.
MANWIDTH=80 man --warnings -l "$page" > "$work/page.txt" 2> "$work/page.err"
if [ -s "$work/page.err" ]; then
  echo "man warns about xmplay.1:"
  cat "$work/page.err"
  exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS"; do
  grep -q "^$section" "$work/page.txt" || { echo "the rendered page lacks $section"; exit 1; }
done
grep -q -- '--wav OUT.wav' "$work/page.txt" || { echo "the rendered page lacks --wav"; exit 1; }
echo "installed xmplay runs after moving the prefix ($version); man renders xmplay.1 ($(wc -l < "$work/page.txt") lines)"
