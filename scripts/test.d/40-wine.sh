#!/usr/bin/env bash
# The Windows program: cross-built with mingw-w64, checked for its imports, then run under Wine on
# virtual X servers (tests/wine/*.sh).
# SPDX-License-Identifier: Zlib
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/build-win.sh

# Only system DLLs may be imported: the compiler's runtimes are linked in.
allowed="kernel32.dll user32.dll gdi32.dll opengl32.dll glu32.dll winmm.dll msvcrt.dll"
imports=$(x86_64-w64-mingw32-objdump -p build-win/intro.exe | awk '/DLL Name:/ { print tolower($3) }')
[ -n "$imports" ] || { echo "FAIL: no imports found in intro.exe"; exit 1; }
for dll in $imports; do
    case " $allowed " in *" $dll "*) ;; *) echo "FAIL: intro.exe imports $dll"; exit 1 ;; esac
done
echo "ok: intro.exe imports only $(echo $imports)"

# The native checker of captured sound (the render of the intro's song to compare with).
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target wine_capture_check -j"$(nproc)"
export WINE_CAPTURE_CHECK="$PWD/build/wine_capture_check"

# One Wine prefix, created offline and without a display, copied by every test.
template=$(mktemp -d)
trap 'rm -rf "$template"' EXIT
env -u DISPLAY WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$template/prefix" \
    wine wineboot -i >"$template/wineboot.log" 2>&1 || { tail -20 "$template/wineboot.log"; exit 1; }
WINEPREFIX="$template/prefix" wineserver -w
export WINE_TEMPLATE_PREFIX="$template/prefix"
export INTRO_EXE="$PWD/build-win/intro.exe"

status=0
run() {
    echo "--- tests/wine/$*"
    bash "tests/wine/$@" || status=1
}
run window.sh
run fullscreen.sh accepted
run fullscreen.sh refused
run music.sh
exit $status
