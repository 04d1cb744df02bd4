#!/usr/bin/env bash
# Builds the Debian package of the game with CPack in the optimised build folder and prints the
# package's path on the last line. Install it with `sudo apt install ./build/chess_*.deb`.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

# dpkg-dev and file find the runtime libraries that the package depends on.
"$root/tools/install-deps.sh" build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev \
  libgtest-dev dpkg-dev file

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCHESS_WINDOW=ON
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/chess_*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/chess_*.deb
