#!/usr/bin/env bash
# Varnolt as a native Wayland client (SDL_VIDEODRIVER=wayland) of weston, nested in the X display
# with its x11 backend and the kiosk shell, at output scale 1 and 2: the nine squares fill the
# output (on a HiDPI output the drawable is twice the window size); and under weston's headless
# backend, which offers no seat, Varnolt falls back to the X display instead of crashing.
# Usage: wayland_scales.sh VARNOLT SOURCE_DIR   (needs an X display; skips, code 77, without weston)
set -euo pipefail
varnolt=$(realpath "$1")
source_dir=$(realpath "$2")
command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
work=$(mktemp -d)
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
cp "$source_dir"/samples/picture*.jpg "$work"/
cd "$work"

fail() { echo "FAIL: $*" >&2; for f in "$work"/*.log; do echo "--- $f" >&2; tail -5 "$f" >&2; done; exit 1; }

# Starts weston (weston_pid) with the given options on socket $1; waits for the socket.
start_weston() {
  local socket=$1; shift
  weston --socket="$socket" --idle-time=0 --no-config "$@" >"$work/$socket.log" 2>&1 &
  weston_pid=$!; pids+=("$weston_pid")
  for _ in $(seq 1 100); do [[ -S "$XDG_RUNTIME_DIR/$socket" ]] && return; sleep 0.05; done
  fail "weston did not start ($*)"
}

# Brightness (0-765) of one pixel of a picture.
brightness() {
  convert "$1" -format "%[fx:int(255*(p{$2,$3}.r+p{$2,$3}.g+p{$2,$3}.b))]" info:
}

# Points of the 540 × 350 scene: one on each of the nine squares (the second ring on its outer
# part, which the first ring does not cover), and four between the arms of the cross.
lit_points=("270 175" "270 251" "270 315" "270 99" "270 35" "346 175" "410 175" "194 175" "130 175")
dark_points=("100 50" "440 50" "100 300" "440 300")

# What is wrong with a shot of the output at a scale; nothing (and success) when the nine squares
# fill it as they fill a 540 × 350 window.
scene_problem() {
  local shot=$1 scale=$2 point x y
  [[ "$(identify -format '%w %h' "$shot")" == "$((540 * scale)) $((350 * scale))" ]] ||
    { echo "output size"; return 1; }
  for point in "${lit_points[@]}"; do
    read -r x y <<<"$point"
    (( $(brightness "$shot" $((x * scale)) $((y * scale))) > 60 )) || { echo "no square at $x,$y"; return 1; }
  done
  for point in "${dark_points[@]}"; do
    read -r x y <<<"$point"
    (( $(brightness "$shot" $((x * scale)) $((y * scale))) < 30 )) || { echo "not background at $x,$y"; return 1; }
  done
}

# Weston draws its own pointer over the output: keep the X pointer outside it.
xdotool mousemove 1270 1015 2>/dev/null || true

for scale in 1 2; do
  socket="varnolt-$scale"
  start_weston "$socket" --backend=x11-backend.so --shell=kiosk-shell.so \
    --width=540 --height=350 --scale="$scale"
  output=$(xwininfo -root -tree | awk '/Weston Compositor/ {print $1; exit}')
  [[ -n "$output" ]] || fail "no weston output window at scale $scale"
  WAYLAND_DISPLAY="$socket" SDL_VIDEODRIVER=wayland "$varnolt" 2>"stderr-$scale.log" &
  pid=$!; pids+=("$pid")
  # Until the window is up and fullscreen a shot may show nothing yet: try for a few seconds.
  problem="no screenshot"
  for _ in $(seq 1 40); do
    sleep 0.1
    import -window "$output" "scale-$scale.png" 2>/dev/null || continue
    problem=$(scene_problem "scale-$scale.png" "$scale") && break
  done
  [[ -z "$problem" ]] || fail "$problem (scale $scale)"
  kill -TERM "$pid"
  status=0; wait "$pid" || status=$?
  (( status == 0 )) || fail "exit code $status at scale $scale"
  grep -qx "Loded texture successfully..." "stderr-$scale.log" || fail "no load text at scale $scale"
  kill "$weston_pid"; wait "$weston_pid" || true
done

# No seat: SDL would crash in SDL_Init on Wayland; the X display is used instead.
start_weston varnolt-headless --backend=headless-backend.so
WAYLAND_DISPLAY=varnolt-headless SDL_VIDEODRIVER=wayland "$varnolt" 2>stderr-headless.log &
pid=$!; pids+=("$pid")
window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --classname MyClass 2>/dev/null | head -1 || true)
  [[ -n "$window" ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n "$window" ]] || fail "no X window beside a seatless Wayland display"
kill -TERM "$pid"
status=0; wait "$pid" || status=$?
(( status == 0 )) || fail "exit code $status beside a seatless Wayland display"
echo "wayland_scales: ok"
