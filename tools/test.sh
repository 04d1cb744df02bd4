#!/usr/bin/env bash
# Checks that every C++ source is formatted by .clang-format, then builds the game and runs all its
# tests: first an optimised build, with the browser page's tests (tools/web-test.sh) and the
# package's checks (tools/package-test.sh) after its own, then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and one with ThreadSanitizer of the tests that run on several
# threads. Tests labelled "long" run only in the first. Each step goes ahead
# even when one before it fails; the exit status tells whether all of them passed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

"$root/tools/install-deps.sh" build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev \
  libgtest-dev xvfb xdotool openbox x11-apps x11-utils strace clang-format

failed=()

# The C++ sources, relative to the top of the checkout: the tracked ones when it is a git
# checkout, otherwise all outside the build folders and the game folder.
cpp_sources() {
  local prefix
  if command -v git >/dev/null 2>&1 && prefix="$(git rev-parse --show-prefix 2>/dev/null)" &&
    [ -z "$prefix" ]; then
    git ls-files -z -- '*.cpp' '*.h'
  else
    find . \( -path ./.git -o -path './build*' -o -path ./play \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -print0
  fi
}

echo "== Format check"
mapfile -d '' sources < <(cd "$root" && cpp_sources)
if [ ${#sources[@]} -eq 0 ]; then
  echo "No C++ sources found to check." >&2
  failed+=(format)
elif (cd "$root" && clang-format --dry-run -Werror "${sources[@]}"); then
  echo "All ${#sources[@]} C++ sources are formatted."
else
  echo "Unformatted C++ sources: run clang-format -i on the files named above." >&2
  failed+=(format)
fi

echo "== Release build and tests"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs" || failed+=(release)
"$root/tools/web-test.sh" "$root/build" || failed+=(web)
"$root/tools/package-test.sh" || failed+=(package)

echo "== Sanitizer build and tests"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHESS_SANITIZE=ON
cmake --build "$root/build-sanitize" -j"$jobs"
ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs" -LE long ||
  failed+=(sanitizer)

# The tests that run the search or the end of the program on several threads, under
# ThreadSanitizer: only the programs that hold them are built.
echo "== ThreadSanitizer build and the threaded tests"
cmake -S "$root" -B "$root/build-thread-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCHESS_THREAD_SANITIZE=ON -DCHESS_WINDOW=OFF
cmake --build "$root/build-thread-sanitize" -j"$jobs" \
  --target computerturn_test reference_test platform_test
ctest --test-dir "$root/build-thread-sanitize" --output-on-failure -j"$jobs" -LE long \
  -R 'SplitSearch|OnAnyNumberOfThreads|HaltTest|ProcessorsTest' || failed+=(thread-sanitizer)

if [ ${#failed[@]} -ne 0 ]; then
  echo "Tests failed in: ${failed[*]}" >&2
  exit 1
fi
echo "All tests passed."
