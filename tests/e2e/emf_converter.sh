#!/usr/bin/env bash
# The real varnolt with an EMF among its pictures finds the EMF converter where the build puts
# it (beside varnolt) and where the package installs it (VARNOLT_CONVERTER_FROM_BINDIR relative
# to varnolt's folder, ../libexec/varnolt unless said), and draws the EMF; without a converter it
# says once why EMF pictures cannot be drawn, diagnoses the EMF, and shows every other picture.
# Usage: emf_converter.sh VARNOLT SOURCE_DIR   (needs a display; the test script provides one)
set -euo pipefail
varnolt=$(realpath "$1")
source_dir=$(realpath "$2")
converter=$(dirname "$varnolt")/varnolt-emf2svg
installed=${VARNOLT_CONVERTER_FROM_BINDIR:-../libexec/varnolt}
work=$(mktemp -d)
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x "$converter" ]] || fail "no converter beside $varnolt"

# The pictures: an EMF as picture1.jpg (a red rectangle over its top half), the samples after it.
mkdir "$work/pictures"
cp "$source_dir"/samples/picture*.jpg "$work/pictures/"
python3 - "$work/pictures/picture1.jpg" <<'MAKE_EMF'
import struct, sys
def record(kind, *values):
    return struct.pack('<II%dI' % len(values), kind, 8 + 4 * len(values), *values)
body = (record(39, 1, 0, 0x000000FF, 0) + record(37, 1) + record(43, 0, 0, 100, 50)
        + record(14, 0, 16, 20))
header = bytearray(88)
struct.pack_into('<II4i4i', header, 0, 1, 88, 0, 0, 99, 99, 0, 0, 9900, 9900)
header[40:44] = b' EMF'
struct.pack_into('<IIIH', header, 44, 0x10000, 88 + len(body), 5, 2)
struct.pack_into('<4i', header, 72, 100, 100, 100, 100)
open(sys.argv[1], 'wb').write(bytes(header) + body)
MAKE_EMF

# Runs varnolt from bin/ under root on the pictures until it has loaded them, with its
# diagnostics on descriptor 3; leaves standard error and the diagnostics beside.
run() {
  local root=$1
  (cd "$work/pictures" && exec "$root/bin/varnolt" 2>"$root/stderr.txt" 3>"$root/diagnostics.txt") &
  pid=$!
  for _ in $(seq 1 100); do
    grep -q "Loded texture" "$root/stderr.txt" 2>/dev/null && break
    sleep 0.1
  done
  kill -TERM "$pid"
  wait "$pid" || true
  pid=""
  grep -q "Loded texture successfully" "$root/stderr.txt" ||
    fail "the ninth picture was not loaded: $(cat "$root/stderr.txt")"
}

for layout in beside installed missing; do
  root=$work/$layout
  mkdir -p "$root/bin"
  cp "$varnolt" "$root/bin/varnolt"
  case $layout in
    beside) cp "$converter" "$root/bin/" ;;
    installed) mkdir -p "$root/bin/$installed" && cp "$converter" "$root/bin/$installed/" ;;
  esac
  run "$root"
  if [[ $layout == missing ]]; then
    reason="varnolt-emf2svg could not be started: No such file or directory"
    [[ $(grep -c "EMF pictures cannot be drawn: $reason" "$root/stderr.txt") == 1 ]] ||
      fail "$layout: not said once why: $(cat "$root/stderr.txt")"
    grep -q "picture1.jpg: cannot be converted: $reason" "$root/diagnostics.txt" ||
      fail "$layout: the EMF's failure not diagnosed: $(cat "$root/diagnostics.txt")"
    [[ $(wc -l <"$root/diagnostics.txt") == 1 ]] ||
      fail "$layout: other pictures failed: $(cat "$root/diagnostics.txt")"
  else
    [[ ! -s "$root/diagnostics.txt" ]] || fail "$layout: $(cat "$root/diagnostics.txt")"
    [[ $(wc -l <"$root/stderr.txt") == 2 ]] || fail "$layout: $(cat "$root/stderr.txt")"
  fi
done
echo "emf_converter: ok"
