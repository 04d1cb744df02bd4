#!/usr/bin/env bash
# Builds the game for the browser: build-web/chess.html, one file that holds the whole game and
# plays when opened from disk, and build-web/site, the folder to put on any static web host: the
# same page as index.html with its manifest, icons and the service worker that keeps it for
# offline play, and a compressed copy of each file beside it. It also builds the WebAssembly half
# of the search benchmark, build-web/web_search_bench.js.
#
#   tools/web.sh                  builds the page and the site
#   tools/web.sh --serve [PORT]   builds them, then serves the site on 127.0.0.1 (port 8000 unless
#                                 given) and prints the address; Ctrl+C stops the server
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
"$root/tools/install-deps.sh" emscripten nodejs cmake make python3 libclang-rt-14-dev build-essential \
  libpng-dev

# Debian's emcc runs JavaScript tools of its own under node, with their modules in this folder.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$root/src/platform/web" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "The page: $build/chess.html, $(($(stat -c %s "$build/chess.html") / 1024)) KiB"
echo "The site: $build/site, its page $(($(stat -c %s "$build/site/index.html.br") / 1024)) KiB" \
  "compressed"

if $serve; then
  exec node "$root/tools/serve.mjs" "$build/site" "$port"
fi
