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

# True when the row moved right between two screenshots (after Right).
row_moved_right() { (( $(first_lit_x "$2") > $(first_lit_x "$1") + 4 )); }

# True when the column moved down between two screenshots (after Down).
column_moved_down() { (( $(first_lit_y "$2") > $(first_lit_y "$1") + 4 )); }

# Waits until the window shows its first frame (the centre square lit), then takes the screenshot:
# on a busy machine the first frame can take seconds.
# A window not yet mapped cannot be read; the loop waits for that too.
wait_for_first_frame() {
  local window=$1 shot=$2
  for _ in $(seq 1 50); do
    if import -window "$window" "$shot" 2>/dev/null && (( $(brightness "$shot" 270 150) > 150 )); then
      sleep 0.3
      import -window "$window" "$shot"
      return
    fi
    sleep 0.2
  done
}

# Holds a key until the scene has moved as moved (a predicate of two screenshots) says, for at
# most ten seconds, and leaves the last screenshot in shot: the step repeats once per frame while
# the key is down, and a busy machine draws few frames.
hold_key_until() {
  local window=$1 key=$2 moved=$3 shot=$4
  xdotool keydown "$key"
  for _ in $(seq 1 50); do
    sleep 0.2
    import -window "$window" "$shot" 2>/dev/null && "$moved" start.png "$shot" && break
  done
  xdotool keyup "$key"
}

# Right moves the row right and Down the column down, against start.png.
check_keys_move_scene() {
  local window=$1
  xdotool mousemove --window "$window" 270 175
  hold_key_until "$window" Right row_moved_right right.png
  row_moved_right start.png right.png ||
    fail "Right did not move the row right ($(first_lit_x start.png) -> $(first_lit_x right.png))"
  hold_key_until "$window" Down column_moved_down down.png
  column_moved_down start.png down.png ||
    fail "Down did not move the column down ($(first_lit_y start.png) -> $(first_lit_y down.png))"
}
