#!/usr/bin/env bash
# Builds the game for the browser: build-web/chess.html, one file that holds the whole game and
# plays when opened from disk or from any static web host. It also builds the WebAssembly half of
# the search benchmark, build-web/web_search_bench.js.
#
#   tools/web.sh                  builds the page
#   tools/web.sh --serve [PORT]   builds it, then serves it on 127.0.0.1 (port 8000 unless given)
#                                 and prints the address; Ctrl+C stops the server
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-web"

serve=false
port=8000
case "${1:-}" in
  "") ;;
  --serve)
    serve=true
    port="${2:-8000}"
    if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
      echo "tools/web.sh: the port must be a number from 1 to 65535, not '$port'" >&2
      exit 2
    fi
    ;;
  *)
    echo "usage: tools/web.sh [--serve [PORT]]" >&2
    exit 2
    ;;
esac

# The page's build runs a native copy of the search's training for its profile: clang's profile
# runtime and the native tools and libraries for it.
"$root/tools/install-deps.sh" emscripten cmake make python3 libclang-rt-14-dev build-essential \
  libpng-dev

# Debian's emcc runs JavaScript tools of its own under node, with their modules in this folder.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$root/src/platform/web" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "The page: $build/chess.html, $(($(stat -c %s "$build/chess.html") / 1024)) KiB"

if $serve; then
  echo "Serving the game at http://127.0.0.1:$port/chess.html (Ctrl+C stops)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$build"
fi
