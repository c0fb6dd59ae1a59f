#!/usr/bin/env bash
# varnolt-open on a folder of twelve pictures, each of its own hue, in a real window: the first
# nine in natural name order land in their slots (picture1 in the centre, 2 and 3 below, 4 and
# 5 above, 6 and 7 right, 8 and 9 left), the last three nowhere; SIGTERM to the launcher
# closes varnolt, the launcher exits 0 and leaves no folder behind.
# Usage: open_window.sh VARNOLT SOURCE_DIR   (varnolt-open is built beside varnolt; needs a display)
set -euo pipefail
launcher=$(dirname "$(realpath "$1")")/varnolt-open
work=$(mktemp -d)
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; [[ -n "${VARNOLT_E2E_KEEP:-}" ]] && cp "$work"/*.png "$VARNOLT_E2E_KEEP"/ 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/album" "$work/tmp"

fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=../support/e2e.sh
source "$2/tests/support/e2e.sh"

# Picture n has hue 30·(n − 1) degrees; odd ones are JPEG, even ones PNG, and the names sort
# wrongly by bytes ("colour 10" before "colour 2").
for n in $(seq 1 12); do
  (( n % 2 == 1 )) && extension=jpg || extension=png
  convert -size 64x64 "xc:hsl($(( (n - 1) * 30 )),100%,50%)" -quality 95 "$work/album/colour $n.$extension"
done

TMPDIR=$work/tmp "$launcher" "$work/album" 2>"$work/stderr.txt" &
pid=$!
window=$(varnolt_window)
[[ -n "$window" ]] || fail "no varnolt window"
sleep 1
import -window "$window" "$work/open.png"

# The picture whose hue is nearest the pixel's: picture n was made with hue (n - 1) × 30°.
picture_at() {
  local hue
  hue=$(hue_at "$work/open.png" "$1" "$2")
  if [[ "$hue" == grey ]]; then echo grey; else echo $(( (hue + 15) / 30 % 12 + 1 )); fi
}

for n in $(seq 1 9); do
  # shellcheck disable=SC2086,SC2154 # slots comes from e2e.sh
  seen=$(picture_at ${slots[$((n - 1))]})
  [[ "$seen" == "$n" ]] || fail "slot of picture$n.jpg shows picture $seen"
done

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
(( status == 0 )) || fail "varnolt-open exited $status after SIGTERM"
grep -q "Loded texture successfully..." "$work/stderr.txt" || fail "no load text: $(cat "$work/stderr.txt")"
[[ -z "$(ls -A "$work/tmp")" ]] || fail "left behind: $(ls -A "$work/tmp")"
echo "open_window: ok"
