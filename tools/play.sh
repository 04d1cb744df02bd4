#!/usr/bin/env bash
# Builds the game and starts it in a window. It runs in its own folder (play/ at the top of the
# checkout unless CHESS_GAME_DIR says otherwise), which holds config.txt and the piece bitmaps.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

"$root/tools/install-deps.sh" build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev libgtest-dev

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)" --target chess chess_game_folder

game_dir="$(sed -n 's/^CHESS_GAME_DIR:PATH=//p' "$build/CMakeCache.txt")"
cd "$game_dir"
status=0
"$build/chess" || status=$?
if [ "$status" -eq 1 ]; then
  echo "The game could not open a window: it needs a graphical desktop (X11 or Wayland)." >&2
fi
exit "$status"
