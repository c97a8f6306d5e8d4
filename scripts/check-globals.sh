#!/usr/bin/env bash
# Lists the mutable namespace-scope variables of a native build's non-test object files as "file: name" and
# fails when there are 20 or more: each such variable is state shared by every caller of its room, so the
# rooms keep their state in one private record each, tables read-only, and only what must be global global.
# SPDX-License-Identifier: Zlib
#
# Usage: scripts/check-globals.sh BUILD_DIR
#
# A variable counts when its object file places it in a writable data section (.data, .bss, .tdata, .tbss and
# their -fdata-sections forms, .data.rel.local), not in .rodata or .data.rel.ro. Guard variables, vtables,
# typeinfo, the compiler's personality references and the standard library's iostream initialiser are not
# variables of ours; function-local statics are not namespace-scope, and are listed apart without counting.
# The objects of tests/, bench/ and fetched dependencies are left out, and so is the shared library's second
# copy of the player core; so are stale objects whose source file no longer exists.
set -euo pipefail

limit=20

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)

objects=$(cd "$build" && find . -name '*.o' -path '*/CMakeFiles/*' \
  -not -path './tests/*' -not -path './bench/*' -not -path './_deps/*' -not -path '*/qxm_shared.dir/*' | sort)
if [ -z "$objects" ]; then
  echo "check-globals: no object files under $build (build it first)" >&2
  exit 2
fi

# One line per data object: the source file it came from, the symbol's binding (l local, g global, u unique,
# w weak) and its mangled name.
listing=$(cd "$build" && for object in $objects; do
  source=${object#./}
  source=$(printf '%s\n' "$source" | sed -E 's|CMakeFiles/[^/]+\.dir/||; s|\.o$||')
  # An object whose source is gone (deleted since this build folder was last configured) is stale, not code.
  [ -e "$root/$source" ] || [ -e "$build/$source" ] || continue
  objdump -t "$object" | awk -v source="$source" '
    # objdump -t: address, flags (binding, then O for a data object), section, size, name.
    $0 ~ / O / {
      section = ""
      for (i = 2; i <= NF; ++i) if ($i ~ /^\./) { section = $i; break }
      if (section !~ /^\.(data|bss|tdata|tbss)(\.|$)/) next
      if (section ~ /^\.data\.rel\.ro/) next
      name = $NF
      if (name ~ /^(_ZGV|_ZTV|_ZTI|_ZTS|_ZTT|DW\.ref\.|_ZStL8__ioinit)/) next
      binding = substr($0, index($0, " ") + 1, 1)
      print source, binding, name
    }'
done)

# Globals with the same name in two objects (inline variables, weak definitions) are one variable.
unique=$(printf '%s\n' "$listing" | awk 'NF == 3 {
  key = ($2 == "l") ? $1 " " $3 : $3
  if (!(key in seen)) { seen[key] = 1; print $1, $3 }
}')

demangle() { c++filt | sed 's/(anonymous namespace):://g'; }

counted=$(printf '%s\n' "$unique" | awk 'NF == 2 && $2 !~ /^_ZZ/ { print $1 ": " $2 }' | demangle)
local_statics=$(printf '%s\n' "$unique" | awk 'NF == 2 && $2 ~ /^_ZZ/ { print $1 ": " $2 }' | demangle)

count=0
if [ -n "$counted" ]; then
  printf '%s\n' "$counted"
  count=$(printf '%s\n' "$counted" | wc -l)
fi
if [ -n "$local_statics" ]; then
  echo "function-local statics (not counted):"
  printf '%s\n' "$local_statics" | sed 's/^/  /'
fi
echo "$count mutable namespace-scope variables (limit: fewer than $limit)"
if [ "$count" -ge "$limit" ]; then
  echo "check-globals: $count is too many: keep a room's state in its own record" >&2
  exit 1
fi
