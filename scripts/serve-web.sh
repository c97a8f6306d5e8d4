#!/usr/bin/env bash
# Serves build-web/ (made by scripts/build-web.sh) on this machine only and prints the address to open.
# PORT chooses the port (default 8080).
# SPDX-License-Identifier: Zlib
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build-web/index.html ] || { echo "build-web/ is missing: run bash scripts/build-web.sh first" >&2; exit 1; }
port="${PORT:-8080}"
echo "The intro is at http://127.0.0.1:${port}/ (Ctrl+C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web
