#!/usr/bin/env bash
# The browser page's end-to-end tests: builds the page and its site (tools/web.sh) and the native
# harness, installs the test driver (playwright-core, pinned in tests/web/package-lock.json) and
# runs the tests in Debian's headless Chromium, found on PATH; the site's tests serve it from
# 127.0.0.1.
# Usage: tools/web-test.sh [NATIVE-BUILD-FOLDER]   (default build/)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native="$(realpath -m "${1:-$root/build}")"

"$root/tools/install-deps.sh" chromium nodejs build-essential cmake pkg-config libpng-dev libgtest-dev
# Some builds of nodejs bring npm along; Debian's own comes in a package of its own.
command -v npm >/dev/null 2>&1 || "$root/tools/install-deps.sh" npm
"$root/tools/web.sh"
cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$native" -j"$(nproc)" --target chess-headless
(cd "$root/tests/web" && npm ci --no-audit --no-fund)

CHESS_PAGE="$root/build-web/chess.html" CHESS_HEADLESS="$native/chess-headless" \
  CHESS_ASSETS="$root/assets" node --test "$root"/tests/web/*.test.mjs
