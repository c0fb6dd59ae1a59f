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
