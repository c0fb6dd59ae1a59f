# What the end-to-end scripts share; sourced by them, not run on its own.

# Prints the id of varnolt's window (class "MyClass") once it appears, waiting up to 10 s;
# prints nothing when none appears.
varnolt_window() {
  local window=""
  for _ in $(seq 1 100); do
    window=$(xdotool search --classname MyClass 2>/dev/null | head -1 || true)
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  echo "$window"
}

# The colour of one pixel of a screenshot, as "red green blue" from 0 to 255.
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]\n" info:; }

# The hue of one pixel of a screenshot in whole degrees (0 red, 120 green, 240 blue), or "grey"
# when it has none to speak of: lighting scales a picture's brightness, not its hue.
hue_at() {
  pixel "$1" "$2" "$3" |
    awk '{
      r = $1; g = $2; b = $3
      max = r; if (g > max) max = g; if (b > max) max = b
      min = r; if (g < min) min = g; if (b < min) min = b
      if (max - min < 40) { print "grey"; exit }
      if (max == r) h = 60 * ((g - b) / (max - min))
      else if (max == g) h = 60 * ((b - r) / (max - min) + 2)
      else h = 60 * ((r - g) / (max - min) + 4)
      if (h < 0) h += 360
      print int(h)
    }'
}

# Slot centres in the 540 × 350 window, picture1 … picture9: the centre, the column below and
# above it, the row right and left of it.
# shellcheck disable=SC2034
slots=("270 175" "270 255" "270 310" "270 92" "270 38" "350 175" "405 175" "188 175" "135 175")
