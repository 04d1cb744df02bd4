#!/usr/bin/env bash
# The game as a user installs it: builds the Debian package, checks it with lintian and its menu
# entry with desktop-file-validate, unpacks it into a temporary folder with dpkg-deb -x and plays
# the unpacked programs there, started from /, each with a temporary XDG_DATA_HOME. Then unpacks
# a newer package over the first and checks that the saved settings stay.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh" lintian desktop-file-utils util-linux

deb="$("$root/tools/package.sh" | tail -n 1)"
work="$(mktemp -d)"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
# Other users pass through, so that the unwritable folder can be tried as one.
chmod 755 "$work"

failures=0
check() {
  local what="$1"
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

unpacked="$work/root"
games="$unpacked/usr/games"
installed="$unpacked/usr/share/games/chess"
version="$(dpkg-deb -f "$deb" Version)"
default_settings="$(od -An -tx1 "$root/assets/config.txt")"

# Runs a program from / with the game folders of one user (XDG_DATA_HOME=$1).
as_user() {
  local data_home="$1"
  shift
  (cd / && env XDG_DATA_HOME="$data_home" SDL_VIDEODRIVER=dummy "$@")
}
# Starts the window program of a user; without a display it ends with status 1 once its game
# folder is ready, which is the end the tests expect.
start_window() {
  local status=0
  as_user "$1" "$games/chess" >/dev/null 2>"$work/window.err" || status=$?
  [ "$status" -eq 1 ]
}
settings_of() { od -An -tx1 "$1/chess/config.txt"; }
# Every installed file of the game is in the user's folder with the same bytes.
filled() {
  local file
  for file in config.txt m_fig/kral.bmp m_fig/vez_c.bmp v_fig/pinda.bmp v_fig/kralovna.bmp; do
    cmp -s "$installed/$file" "$1/chess/$file" || return 1
  done
  [ "$(find "$1/chess" -name '*.bmp' | wc -l)" -eq 24 ]
}
# Plays through the headless program in the user's folder; its output goes to $work/game.out.
play() {
  local data_home="$1" keys="$2"
  echo "$keys" | as_user "$data_home" "$games/chess-headless" --game-dir "$data_home/chess" \
    --seed 1 >"$work/game.out"
}
shows() { grep -qx -- "$1" "$work/game.out"; }

check "lintian shows no errors" lintian --fail-on error "$deb"
check "the package depends on SDL2 and libpng" \
  bash -c 'dpkg-deb -f "$1" Depends | grep -q "libsdl2-2.0-0" &&
           dpkg-deb -f "$1" Depends | grep -q "libpng16-16"' _ "$deb"

dpkg-deb -x "$deb" "$unpacked"
check "the menu entry passes desktop-file-validate" \
  desktop-file-validate "$unpacked/usr/share/applications/chess.desktop"
check "the icon is there at 16, 48 and 256 pixels" bash -c '
  for size in 16 48 256; do
    file "$1/usr/share/icons/hicolor/${size}x$size/apps/chess.png" |
      grep -q "PNG image data, $size x $size" || exit 1
  done' _ "$unpacked"

check "--version gives the package's version" \
  test "$(as_user "$work/none" "$games/chess" --version)" = "chess $version"
check "--help names the game folder" \
  bash -c '"$1" --help | grep -q "XDG_DATA_HOME/chess"' _ "$games/chess"
status=0
as_user "$work/none" "$games/chess" --colour 2>"$work/usage.err" || status=$?
check "an unknown option is one line of error and status 2" \
  test "$status" -eq 2 -a "$(wc -l <"$work/usage.err")" -eq 1
check "the options made no game folder" test ! -e "$work/none"

one="$work/one"
check "the first start makes and fills the game folder" start_window "$one"
check "the folder holds the installed files" filled "$one"
check "a game plays there and saves changed settings (small pieces, depth 3)" \
  play "$one" "a 1 3 3 0 1 b up enter up up enter k n"
check "the computer answered" shows "text 450 150 projitejch tahu:"
check "the game ended normally" shows "exit 0"
changed="$(settings_of "$one")"
check "the settings file holds the change" test "$changed" = " 01 00 03 00 03 00 00 00"
check "a second start keeps the changed settings" start_window "$one"
check "the changed settings are still there" test "$(settings_of "$one")" = "$changed"
play "$one" "n 2 b k n"
check "the next game shows them" shows "text 350 1 mala"

two="$work/two"
check "another user gets a game folder of their own" start_window "$two"
check "with the default settings" test "$(settings_of "$two")" = "$default_settings"

home="$work/home"
status=0
(cd / && env -u XDG_DATA_HOME HOME="$home" SDL_VIDEODRIVER=dummy "$games/chess") 2>/dev/null ||
  status=$?
check "without XDG_DATA_HOME the folder is ~/.local/share/chess" \
  test "$status" -eq 1 -a -f "$home/.local/share/chess/config.txt"

# A newer package: the same files under a higher version, with a king bitmap drawn anew.
newer="$work/newer"
dpkg-deb -R "$deb" "$newer"
sed -i "s/^Version: .*/Version: $version+1/" "$newer/DEBIAN/control"
cp "$root/assets/m_fig/kun.bmp" "$newer/usr/share/games/chess/m_fig/kral.bmp"
touch -d "+1 hour" "$newer/usr/share/games/chess/m_fig/kral.bmp"
(cd "$newer" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
dpkg-deb --root-owner-group -b "$newer" "$work/newer.deb" >/dev/null
dpkg-deb -x "$work/newer.deb" "$unpacked"
check "the first start after the newer package" start_window "$one"
check "keeps the saved settings" test "$(settings_of "$one")" = "$changed"
check "and takes the newer bitmap" cmp -s "$one/chess/m_fig/kral.bmp" "$root/assets/m_fig/kun.bmp"

# A game folder that its user cannot write: told before the window, status 73, nothing lost.
locked="$work/locked"
mkdir -p "$locked/chess"
cp "$root/assets/config.txt" "$locked/chess/config.txt"
chmod 555 "$locked/chess"
unprivileged=()
[ "$(id -u)" -eq 0 ] && unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups)
status=0
(cd / && env XDG_DATA_HOME="$locked" SDL_VIDEODRIVER=dummy "${unprivileged[@]}" "$games/chess") \
  2>"$work/locked.err" || status=$?
check "an unwritable game folder ends the program with status 73" test "$status" -eq 73
check "with a report that names the folder and the error" \
  grep -qx "chess: cannot write in the game folder $locked/chess: Permission denied" \
  "$work/locked.err"
check "and leaves the folder as it was" \
  test "$(ls -A "$locked/chess")" = "config.txt" -a "$(settings_of "$locked")" = "$default_settings"

if [ "$failures" -ne 0 ]; then
  echo "$failures package checks failed" >&2
  exit 1
fi
echo "All package checks passed."
