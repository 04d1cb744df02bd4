#!/usr/bin/env bash
# Builds the game and starts it in a window. It plays in play/ at the top of the checkout (made
# and filled at the start, saved settings kept); arguments go to the game, so that
# `tools/play.sh --game-dir DIR` plays in DIR instead.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

"$root/tools/install-deps.sh" build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev libgtest-dev

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)" --target chess

status=0
"$build/chess" --game-dir "$root/play" "$@" || status=$?
if [ "$status" -eq 1 ]; then
  echo "The game could not open a window: it needs a graphical desktop (X11 or Wayland)." >&2
fi
exit "$status"
