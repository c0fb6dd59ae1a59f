# Screenshot checks of the nine pictures in their cross, shared by the end-to-end tests of the
# Linux and the Windows program: sourced, with the caller's fail function in scope. Coordinates
# are those of the 540 × 350 client area showing the bundled samples.

# shellcheck source=e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"

# Brightness (0-765) of one window pixel.
brightness() { local r g b; read -r r g b < <(pixel "$@"); echo $((r + g + b)); }
# First lit pixel along the middle row from the left, and down the middle column from the top.
first_lit_x() { for x in $(seq 0 2 539); do (( $(brightness "$1" "$x" 175) > 60 )) && { echo "$x"; return; }; done; echo -1; }
first_lit_y() { for y in $(seq 0 2 349); do (( $(brightness "$1" 270 "$y") > 60 )) && { echo "$y"; return; }; done; echo -1; }

# The start screen: each picture upright, true-coloured and in its own place.
check_start_layout() {
  local shot=$1 top bottom r g b
  # The centre square (picture 1, red) spans about x 225-315, y 130-219: the arrow near its top
  # is bright, its bottom edge shows the picture's own colour, so it is upright and true-coloured.
  top=$(brightness "$shot" 270 150)
  bottom=$(brightness "$shot" 270 212)
  (( top > bottom + 60 )) || fail "centre picture not upright (top $top, bottom $bottom)"
  read -r r g b < <(pixel "$shot" 236 212)
  (( r > g + 30 && r > b + 30 )) || fail "centre picture is not red ($r $g $b)"
  # The square right of the centre shows picture 5 (green-blue), the one below picture 2 (blue).
  read -r r g b < <(pixel "$shot" 320 205)
  (( g > r + 20 )) || fail "first right picture is not picture 5 ($r $g $b)"
  read -r r g b < <(pixel "$shot" 240 255)
  (( b > r + 20 )) || fail "first below picture is not picture 2 ($r $g $b)"
}

# The row moved right between two screenshots (after Right).
check_row_moved_right() {
  local before after
  before=$(first_lit_x "$1")
  after=$(first_lit_x "$2")
  (( after > before + 4 )) || fail "Right did not move the row right ($before -> $after)"
}

# The column moved down between two screenshots (after Down).
check_column_moved_down() {
  local before after
  before=$(first_lit_y "$1")
  after=$(first_lit_y "$2")
  (( after > before + 4 )) || fail "Down did not move the column down ($before -> $after)"
}

# Holds Right, then Down, over the window and checks after each that the row moved right and the
# column down, against start.png; leaves right.png and down.png beside it.
check_keys_move_scene() {
  local window=$1
  xdotool mousemove --window "$window" 270 175
  xdotool keydown Right; sleep 0.3; xdotool keyup Right
  sleep 0.3
  import -window "$window" right.png
  check_row_moved_right start.png right.png

  xdotool keydown Down; sleep 0.3; xdotool keyup Down
  sleep 0.3
  import -window "$window" down.png
  check_column_moved_down start.png down.png
}
