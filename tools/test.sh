#!/usr/bin/env bash
# Builds the game and runs all its tests: first an optimised build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Tests labelled "long" run only in the first.
# Both runs go ahead even when the first fails; the exit status tells whether both passed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

"$root/tools/install-deps.sh" build-essential cmake pkg-config libsdl2-dev libpng-dev libgtest-dev \
  xvfb xdotool openbox x11-apps x11-utils

failed=()

echo "== Release build and tests"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs" || failed+=(release)
"$root/tools/package-test.sh" || failed+=(package)

echo "== Sanitizer build and tests"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHESS_SANITIZE=ON
cmake --build "$root/build-sanitize" -j"$jobs"
ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs" -LE long ||
  failed+=(sanitizer)

if [ ${#failed[@]} -ne 0 ]; then
  echo "Tests failed in: ${failed[*]}" >&2
  exit 1
fi
echo "All tests passed."
