#!/usr/bin/env bash
# Lists the tracked includes that cross a layer (docs/architecture.md: who may include whom); exit status 1
# when any. The build enforces the same rules (cmake/layers.cmake); this is their readable statement.
# SPDX-License-Identifier: Zlib
#
# Each include is followed to the file it names, as the compiler does: a quoted one beside the including file
# first, then from the source root; "qxm.h" alone is the library's public header, player/qxm.h. An include
# that names no file of the tree is a system or generated header and is not judged.
set -euo pipefail
cd "$(dirname "$0")/.."

# Sets room to the room of tracked file $1; empty for files outside every room. (Functions here set a variable
# rather than print, so that no include costs a subshell.)
room_of() {
  local rest
  case "$1" in
    player/live.cpp|player/module.cpp) room=live ;;
    player/*) room=qxm ;;
    platform/*/*|tools/*/*) rest=${1#*/}; room=${1%%/*}/${rest%%/*} ;;
    platform/*) room=services ;;
    app/*|scene/*|fixed_gl/*|assets/*|writers/*) room=${1%%/*} ;;
    tests/*|bench/*|fuzz/*|examples/*) room=top ;;
    *) room= ;;
  esac
}

# Whether FROM_PATH, a file of room FROM, may include TARGET (a path from the source root) of room TO. Each
# room may include its own files and these, all on lower floors:
#   app            scene, the services (platform/*.h), assets, writers, the player's front doors
#   tools/NAME     the services, writers, the player's front doors
#   live           (player/live.cpp, module.cpp) the qxm core, the services
#   platform/web   the services, assets, fixed_gl
#   platform/NAME  the services, assets
#   top            (tests, bench, fuzz, examples) any room; past the front doors, see below
# and nothing else: not the qxm core, scene, the services, fixed_gl, assets or writers. The player's front
# doors are player/qxm.h (the C library) and player/player.h (the intro's module interface).
allowed() {
  local from_path=$1 from=$2 to=$3 target=$4 front_door=0
  [ "$from" = "$to" ] && return 0
  case "$target" in player/qxm.h|player/player.h) front_door=1 ;; esac
  case "$from" in
    top) player_internals_allowed "$from_path" "$target" ;;
    app) case "$to" in scene|services|assets|writers) return 0 ;; esac; [ $front_door = 1 ] ;;
    tools/*) case "$to" in services|writers) return 0 ;; esac; [ $front_door = 1 ] ;;
    live) case "$to" in qxm|services) return 0 ;; esac; return 1 ;;
    platform/web) case "$to" in services|assets|fixed_gl) return 0 ;; esac; return 1 ;;
    platform/*) case "$to" in services|assets) return 0 ;; esac; return 1 ;;
    *) return 1 ;;
  esac
}

# The top floor may include any room, but only the player's own tests, its song and test support, the
# benchmarks and the fuzzers reach past the front doors; the FastTracker 2 comparison writes its modules with
# the format's constants.
player_internals_allowed() {
  local from_path=$1 target=$2
  case "$target" in
    player/qxm.h|player/player.h) return 0 ;;
    player/*) ;;
    *) return 0 ;;
  esac
  case "$from_path" in
    tests/player/ft2/*) [ "$target" = player/xm_format.h ] ;;
    tests/player/*|tests/support/*|bench/*|fuzz/*) return 0 ;;
    *) return 1 ;;
  esac
}

# Sets target to the file an include in $1 names ($2 the quote or bracket, $3 the name), as a path from the
# source root; empty when it names none of the tree.
resolve() {
  local from_path=$1 quote=$2 name=$3 candidate
  target=
  if [ "$quote" = '"' ]; then
    candidate=${from_path%/*}/$name
    case "$candidate" in
      */./*|*/../*) candidate=$(realpath -m --relative-to=. "$candidate") ;;
    esac
    if [ -f "$candidate" ]; then
      target=$candidate
      return
    fi
  fi
  case "$name" in
    qxm.h) target=player/qxm.h ;;
    */../*|../*|./*) ;;
    *) [ ! -f "$name" ] || target=$name ;;
  esac
}

# The quote or bracket, then the name.
include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]*)[">]'
found=0
while IFS= read -r hit; do
  path=${hit%%:*}
  line=${hit#*:}
  room_of "$path"
  from=$room
  [ -n "$from" ] || continue
  [[ $line =~ $include_pattern ]] || continue
  resolve "$path" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
  [ -n "$target" ] || continue
  room_of "$target"
  to=$room
  if ! allowed "$path" "$from" "$to" "$target"; then
    echo "crosses a layer: $path ($from) includes $target (${to:-no room}): $line"
    found=1
  fi
done < <(git ls-files -z -- '*.cpp' '*.h' '*.c' | xargs -0 grep -sHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' || true)
exit $found
