#!/usr/bin/env bash
# Optional, not part of the tests: CPU time of xmplay against xmp (libxmp) and openmpt123 (libopenmpt), whole processes and the render calls alone.
# SPDX-License-Identifier: Zlib
# Usage: bench/player/compare_players.sh [-b BUILD_DIR] [-s SECONDS] [-r ROUNDS] [-c CPU] [-o OTHER_BUILD_DIR] [-g] [MODULE|DIR]...
#   -b  the build folder with xmplay, make_corpus, library_bench and quendarel.xm (default build)
#   -s  seconds rendered of each module (default 60)
#   -r  rounds (default 5)
#   -c  the CPU every process is pinned to (default the last one)
#   -o  another build folder whose xmplay (and library_bench) are timed beside, e.g. a build before a change
#   -g  only the modules given: without the generated corpus and the intro's song
# The modules are the generated corpus (make_corpus, in BUILD_DIR/corpus), the intro's song, and the XM files
# named or found in the folders given. Each player renders the first SECONDS of each module to a 16-bit stereo
# 44100 Hz WAV file with linear interpolation, looping where the song ends:
#   xmplay --wav, xmp -l -i linear, openmpt123 --filter 2 --dither 0 --repeat -1.
# In each round the players run one after another on each module, their order turning from module to module;
# each process's user + system CPU time is taken, summed over the modules, and the minimum and median over the
# rounds are printed. The machine may be busy: pinning and rounds keep the figures comparable, and both players
# of a comparison always run in the same round. Then library_bench times the render calls alone (same modules),
# one round at a time, the builds (with -o) alternating.
# xmp and openmpt123 are Debian's packages of the same names; a player that is not installed is skipped and
# named. Nothing is installed for you: `bash scripts/deps.sh bench` installs them (and their libraries for library_bench).
set -euo pipefail

build=build
seconds=60
rounds=5
cpu=$(( $(nproc) - 1 ))
other=""
given_only=""
while getopts "b:s:r:c:o:g" option; do
  case $option in
    b) build=$OPTARG ;;
    s) seconds=$OPTARG ;;
    r) rounds=$OPTARG ;;
    c) cpu=$OPTARG ;;
    o) other=$OPTARG ;;
    g) given_only=1 ;;
    *) sed -n '4,11p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

for tool in "$build/xmplay" "$build/make_corpus"; do
  [ -x "$tool" ] || { echo "missing: $tool (cmake --build $build --target $(basename "$tool"))" >&2; exit 1; }
done
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$cpu"); else echo "taskset not found: processes are not pinned"; fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
modules=()
if [ -z "$given_only" ]; then
  mkdir -p "$build/corpus"
  "$build/make_corpus" "$build/corpus" >/dev/null
  modules=("$build/corpus"/*.xm)
  [ -f "$build/quendarel.xm" ] && modules+=("$build/quendarel.xm")
fi
for extra in "$@"; do
  if [ -d "$extra" ]; then
    while IFS= read -r -d '' f; do modules+=("$f"); done < <(find "$extra" -maxdepth 1 -iname '*.xm' -print0 | sort -z)
  else
    modules+=("$extra")
  fi
done
[ ${#modules[@]} -gt 0 ] || { echo "no modules" >&2; exit 2; }

# The players: a name and a command line in which MODULE stands for the module's path.
names=(xmplay)
commands=("$build/xmplay --wav $out/xmplay.wav --seconds $seconds MODULE")
if [ -n "$other" ]; then
  [ -x "$other/xmplay" ] || { echo "missing: $other/xmplay" >&2; exit 1; }
  names+=(xmplay-other)
  commands+=("$other/xmplay --wav $out/other.wav --seconds $seconds MODULE")
fi
if command -v xmp >/dev/null; then
  names+=(xmp)
  commands+=("xmp -q -l -i linear -f 44100 -t $seconds -o $out/xmp.wav MODULE")
else
  echo "xmp          not installed (Debian package xmp): skipped"
fi
if command -v openmpt123 >/dev/null; then
  names+=(openmpt123)
  commands+=("openmpt123 --quiet --batch --force --filter 2 --dither 0 --no-float --samplerate 44100 --repeat -1 --end-time $seconds -o $out/openmpt.wav MODULE")
else
  echo "openmpt123   not installed (Debian package openmpt123): skipped"
fi

cpu_name=$(awk -F': ' '/^model name/ { name = $2 } /^cpu family/ { family = $2 } /^model\t/ { model = $2 }
                       name && family && model { print name " (family " family ", model " model ")"; exit }' /proc/cpuinfo)
echo "CPU          $cpu_name, processes pinned to CPU $cpu"
if [ -x "$build/library_bench" ]; then
  "$build/library_bench" -s 0.001 -r 1 "${modules[0]}" | sed -n 2p
fi
echo "${#modules[@]} modules, $seconds s each, $rounds rounds"

# user + system CPU seconds of one process
cpu_seconds() {
  local TIMEFORMAT='%3U %3S'
  { time "${pin[@]}" "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f", $1 + $2 }'
}

declare -A total
for ((round = 0; round < rounds; round++)); do
  for ((p = 0; p < ${#names[@]}; p++)); do total[$round,$p]=0; done
  for ((m = 0; m < ${#modules[@]}; m++)); do
    for ((k = 0; k < ${#names[@]}; k++)); do
      p=$(( (k + m + round) % ${#names[@]} ))
      read -r -a command <<< "${commands[$p]//MODULE/${modules[$m]}}"
      used=$(cpu_seconds "${command[@]}")
      total[$round,$p]=$(awk -v a="${total[$round,$p]}" -v b="$used" 'BEGIN { printf "%.3f", a + b }')
    done
  done
done

echo "whole processes, CPU seconds for all modules:"
printf '  %-14s %8s %8s %8s\n' player min median "x xmplay"
reference=""
for ((p = 0; p < ${#names[@]}; p++)); do
  values=$(for ((round = 0; round < rounds; round++)); do echo "${total[$round,$p]}"; done | sort -n)
  min=$(echo "$values" | head -1)
  median=$(echo "$values" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  [ -z "$reference" ] && reference=$median
  printf '  %-14s %8.3f %8.3f %8.2f\n' "${names[$p]}" "$min" "$median" "$(awk -v a="$median" -v b="$reference" 'BEGIN { print a / b }')"
done

# library_bench of each build, one round at a time, the builds alternating; prints min and median per library.
echo "render calls alone, CPU seconds for all modules:"
benches=()
[ -x "$build/library_bench" ] && benches+=("$build") || echo "  $build/library_bench not built (cmake --build $build --target library_bench): skipped"
if [ -n "$other" ]; then
  [ -x "$other/library_bench" ] && benches+=("$other") || echo "  $other/library_bench not built: skipped"
fi
if [ ${#benches[@]} -gt 0 ]; then
  "$build/library_bench" -s 0.001 -r 1 "${modules[0]}" | grep 'not built in' | sed 's/^/  /' || true
  results="$out/library.txt"
  : > "$results"
  for ((round = 0; round < rounds; round++)); do
    for b in "${benches[@]}"; do
      "${pin[@]}" "$b/library_bench" -s "$seconds" -r 1 "${modules[@]}" |
        awk -v build="$b" 'found { print build, $1, $2 } /^library/ { found = 1 }' >> "$results"
    done
  done
  printf '  %-12s %-16s %8s %8s %8s\n' library build min median "x qxm"
  for b in "${benches[@]}"; do
    reference=$(awk -v build="$b" '$1 == build && $2 == "qxm" { print $3 }' "$results" | sort -n |
                awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    for library in $(awk -v build="$b" '$1 == build { print $2 }' "$results" | awk '!seen[$1]++'); do
      awk -v build="$b" -v library="$library" '$1 == build && $2 == library { print $3 }' "$results" | sort -n |
        awk -v build="$b" -v library="$library" -v reference="$reference" '{ v[NR] = $1 }
          END { median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                printf "  %-12s %-16s %8.3f %8.3f %8.2f\n", library, build, v[1], median, median / reference }'
    done
  done
fi
