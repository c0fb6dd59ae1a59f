#!/usr/bin/env bash
# varnolt-open --verbose on a folder of photos in every format the decoder reads photos in (JPEG,
# PNG, WebP, TIFF, BigTIFF, JPEG XL, AVIF, HEIC) and an SVG, real files from the corpus, with a
# compressed SVG among them: all nine show in a real window, none a grey square; the five nearest
# the centre, stored turned a quarter (orientation 6), are drawn upright; varnolt gives no reason
# for any picture it could not show, and the launcher names the compressed SVG as what it is.
# Usage: open_photos.sh VARNOLT SOURCE_DIR   (varnolt-open is built beside varnolt; needs a display)
set -euo pipefail
launcher=$(dirname "$(realpath "$1")")/varnolt-open
corpus=$(realpath "$2")/tests/corpus
work=$(mktemp -d)
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; [[ -n "${VARNOLT_E2E_KEEP:-}" ]] && cp "$work"/*.png "$VARNOLT_E2E_KEEP"/ 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/album" "$work/tmp"

fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=../support/e2e.sh
source "$2/tests/support/e2e.sh"

# Picture n of the album, in natural name order, and so in slot n: picture1 in the centre, 2 and
# 3 below, 4 and 5 above, 6 and 7 right, 8 and 9 left. The nearer slot of each arm holds a photo
# of the orientation picture (red top left, green top right, blue bottom left, yellow bottom
# right once upright). Of a far slot only the outer part shows: the bottom of picture 3, the top
# of 5, the right of 7 and the left of 9, so none of those is a grey part of a picture.
sources=(
  ""  # pictures count from 1
  orient/jpeg-6.jpg orient/png-6.png orient/heic-6.heic orient/webp-6.webp jxl/lossless.jxl
  orient/tiff-6.tif svg/viewbox.svg orient/avif-6.avif tiff/bigtiff.tif
)
for n in $(seq 1 9); do
  cp "$corpus/${sources[$n]}" "$work/album/photo $n.${sources[$n]##*.}"
done
cp "$corpus/svg/viewbox.svgz" "$work/album/drawing.svgz"

# The colour of a screenshot's pixel by its hue: red, yellow, green, cyan, blue, magenta, or grey.
colour_at() {
  local hue names=(red yellow green cyan blue magenta red)
  hue=$(hue_at "$work/photos.png" "$1" "$2")
  if [[ "$hue" == grey ]]; then echo grey; else echo "${names[$(( (hue + 30) / 60 ))]}"; fi
}

# A near slot's quarters lie 15 pixels from its centre each way.
near=(1 2 4 6 8)
# Five points across what shows of each slot: along its row, or its column for a far side slot.
samples() {
  local x=$1 y=$2 n=$3 d
  for d in -24 -12 0 12 24; do
    if (( n == 7 || n == 9 )); then echo "$x $((y + d))"; else echo "$((x + d)) $y"; fi
  done
}

# Why the screenshot does not yet show all nine as they should be; nothing when it does.
problems() {
  local n x y coloured point top_left top_right bottom_left bottom_right
  for n in $(seq 1 9); do
    # shellcheck disable=SC2154 # slots comes from e2e.sh
    read -r x y <<<"${slots[$((n - 1))]}"
    coloured=0
    while read -r point; do
      # shellcheck disable=SC2086
      if [[ $(colour_at $point) != grey ]]; then coloured=$((coloured + 1)); fi
    done < <(samples "$x" "$y" "$n")
    (( coloured >= 3 )) || echo "slot of picture$n.jpg (${sources[$n]}) is grey"
  done
  for n in "${near[@]}"; do
    read -r x y <<<"${slots[$((n - 1))]}"
    top_left=$(colour_at $((x - 15)) $((y - 15)))
    top_right=$(colour_at $((x + 15)) $((y - 15)))
    bottom_left=$(colour_at $((x - 15)) $((y + 15)))
    bottom_right=$(colour_at $((x + 15)) $((y + 15)))
    [[ "$top_left $top_right $bottom_left $bottom_right" == "red green blue yellow" ]] ||
      echo "picture$n.jpg (${sources[$n]}) not upright: $top_left $top_right / $bottom_left $bottom_right"
  done
}

TMPDIR=$work/tmp "$launcher" --verbose "$work/album" 2>"$work/stderr.txt" &
pid=$!
window=$(varnolt_window)
[[ -n "$window" ]] || fail "no varnolt window: $(cat "$work/stderr.txt")"
for _ in $(seq 1 100); do
  grep -q "Loded texture" "$work/stderr.txt" && break
  sleep 0.1
done
# The pictures reach the screen over a few frames, which a busy machine draws slowly.
found="no screenshot"
for _ in $(seq 1 50); do
  if import -window "$window" "$work/photos.png" 2>/dev/null; then
    found=$(problems)
    [[ -z "$found" ]] && break
  fi
  sleep 0.2
done
[[ -z "$found" ]] || fail "$found"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
(( status == 0 )) || fail "varnolt-open exited $status after SIGTERM"
grep -q "Loded texture successfully" "$work/stderr.txt" || fail "picture9.jpg not loaded: $(cat "$work/stderr.txt")"
! grep -q "^varnolt: " "$work/stderr.txt" || fail "varnolt could not show: $(grep "^varnolt: " "$work/stderr.txt")"
grep -qx "varnolt-open: $work/album/drawing.svgz: skipped, a compressed SVG picture (varnolt opens SVG only uncompressed)" \
  "$work/stderr.txt" || fail "the compressed SVG not named: $(cat "$work/stderr.txt")"
[[ -z "$(ls -A "$work/tmp")" ]] || fail "left behind: $(ls -A "$work/tmp")"
echo "open_photos: ok"
