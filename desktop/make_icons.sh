#!/usr/bin/env bash
# Renders the hand-drawn icon, icons/varnolt.svg, to the PNG sizes desktops ask for
# (icons/varnolt-N.png). The PNGs are kept in the repository so that building needs no SVG
# renderer; run this after changing the SVG. Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/icons"
for size in 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" varnolt.svg -o "varnolt-$size.png"
done
