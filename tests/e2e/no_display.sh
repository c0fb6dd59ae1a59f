#!/usr/bin/env bash
# Without a display varnolt must end at once, saying so, rather than run unseen on a video driver
# that draws nowhere until someone kills it.
# Usage: no_display.sh VARNOLT SOURCE_DIR
set -euo pipefail
varnolt=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir"/samples/picture1.jpg "$work"/
cd "$work"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$varnolt" 2>stderr.txt || status=$?
(( status != 124 )) || { echo "FAIL: varnolt kept running without a display" >&2; exit 1; }
(( status == 0 )) || { echo "FAIL: exit code $status, expected 0 as for any window not made" >&2; exit 1; }
grep -q "no display" stderr.txt || { echo "FAIL: no word of the missing display: $(cat stderr.txt)" >&2; exit 1; }
if grep -q "Loded texture" stderr.txt; then
  echo "FAIL: pictures were loaded for a window that cannot be seen" >&2
  exit 1
fi
echo "no_display: ok"
