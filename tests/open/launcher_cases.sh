#!/usr/bin/env bash
# varnolt-open against a stand-in varnolt that records what it was given: for each case of the
# table below, the pictures picture1.jpg … picture9.jpg (which file each is, and on Linux that it
# is a link to it), the folder they are in, the exit code, standard error, and that the private
# folder is gone afterwards. One table for both builds: on Linux the launcher and a shell
# stand-in, on Windows varnolt-open.exe and a stand-in varnolt.exe under Wine.
# Usage: launcher_cases.sh VARNOLT_OPEN
#        launcher_cases.sh --windows VARNOLT_OPEN_EXE STAND_IN_EXE WINE_PREFIX RUNNER...
#        (RUNNER runs a Windows program in that prefix, e.g. cmake/wine-run.sh PREFIX)
set -euo pipefail
set -m  # background jobs keep SIGINT, as started from a terminal
system=linux
if [[ $1 == --windows ]]; then
  system=windows
  launcher=$(realpath "$2")
  stand_in=$(realpath "$3")
  prefix=$(realpath "$4")
  shift 4
  runner=("$@")
  # Wine reads the command line's names in the locale's character set.
  export LC_ALL=C.UTF-8
else
  launcher=$(realpath "$1")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# The Windows name of a path: Wine's drive Z: is the root of the Linux file system.
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }

# The stand-in varnolt lies beside a copy of the launcher, where the launcher looks first.
mkdir "$work/bin" "$work/alone"
if [[ $system == windows ]]; then
  cp "$launcher" "$work/bin/varnolt-open.exe"
  cp "$launcher" "$work/alone/varnolt-open.exe"
  cp "$stand_in" "$work/bin/varnolt.exe"
  launcher_copy=$work/bin/varnolt-open.exe
  launcher_alone=$work/alone/varnolt-open.exe
  # The user's temporary folder in the prefix, where the private folders are made.
  user_temp=$prefix/drive_c/users/$(id -un)/Temp
else
  cp "$launcher" "$work/bin/varnolt-open"
  cp "$launcher" "$work/alone/varnolt-open"
  launcher_copy=$work/bin/varnolt-open
  launcher_alone=$work/alone/varnolt-open
  cat >"$work/bin/varnolt" <<'FAKE'
#!/usr/bin/env bash
# Records the current folder, its mode and each link's target, then acts as FAKE_ACTION says.
record=$FAKE_RECORD
pwd >"$record/cwd"
stat -c %a . >"$record/mode"
for n in 1 2 3 4 5 6 7 8 9; do
  [[ -L picture$n.jpg ]] && readlink -n "picture$n.jpg" >"$record/$n"
done
case $FAKE_ACTION in
  exit:*) exit "${FAKE_ACTION#exit:}" ;;
  diagnose) if { true >&3; } 2>/dev/null; then echo "varnolt: a reason" >&3; fi ;;
  kill) kill -KILL $$ ;;
  signal:*)
    trap 'echo TERM >"$record/signal"; exit 0' TERM
    trap 'echo INT >"$record/signal"; exit 0' INT
    touch "$record/ready"
    while :; do sleep 0.05; done ;;
esac
FAKE
  chmod 755 "$work/bin/varnolt"
fi

# The album: twelve pictures under awkward names, which natural order sorts photo 1 … photo 12
# (byte order would put "PHOTO 8" first and "photo 10" after "photo 1"), and files that are not
# to be shown: a TGA (which the icon recognition alone would claim), text, an empty file, a
# dangling link, a pipe that must not block, a subfolder and a hidden picture. Linux names hold
# a newline and bytes that are not UTF-8; Windows names, which can hold neither, hold letters
# beyond the ANSI code page instead, and photo 2 is an icon there, since a PNG is passed over.
album=$work/album
mkdir -p "$album/sub"
# Each picture is the signature its format is recognised by (printf formats), then its number,
# so that a copy tells which picture it is.
jpeg='\xff\xd8\xff\xe0'
if [[ $system == windows ]]; then
  names=(
    ""  # pictures count from 1
    "photo 1.jpg" "photo 2.ico" "photo 3 'single' quoted.gif" "photo 4.jpg"
    "photo 5 Ωμέγα 日本.jpg" "photo 6 été.jpg" "photo 7.bmp" "PHOTO 8.jpg"
    "photo 9.emf" "photo 10.jpg" "photo 11" "photo 12.jpg"
  )
  second='\0\0\x01\0\x01\0'
  printf '\x89PNG\r\n\x1a\n' >"$album/photo 2.5.png"
else
  names=(
    ""  # pictures count from 1
    "photo 1.jpg" "photo 2.png" "photo 3 'single' \"double\".gif" "photo 4.jpg"
    $'photo 5\nsecond line.jpg' $'photo 6 \xe9t\xe9.jpg' "photo 7.bmp" "PHOTO 8.jpg"
    "photo 9.emf" "photo 10.jpg" "photo 11" "photo 12.jpg"
  )
  second='\x89PNG\r\n\x1a\n'
fi
signatures=(
  "" "$jpeg" "$second" "GIF89a" "$jpeg" "$jpeg" "$jpeg" "BM" "$jpeg"
  "\\x01$(printf '\\x00%.0s' $(seq 39)) EMF" "$jpeg" "$jpeg" "$jpeg"
)
for n in $(seq 1 12); do
  printf "${signatures[$n]}#$n" >"$album/${names[$n]}"
done
printf '\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\0\x10\x20\x30' >"$album/photo 4.5.tga"
echo "not a picture" >"$album/notes.txt"
printf '8BPS\0\1' >"$album/layers.psd"
: >"$album/empty.jpg"
ln -s "$album/missing.jpg" "$album/photo 0 dangling.jpg"
mkfifo "$album/pipe"
printf "$jpeg" >"$album/sub/photo 1.jpg"
printf "$jpeg" >"$album/.hidden.jpg"
mkdir "$work/bare" "$work/locked" "$work/shots"
printf "$jpeg" >"$work/locked/photo.jpg"
chmod 000 "$work/locked"
printf '\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\0' >"$work/lone.tga"
printf '\x89PNG\r\n\x1a\n' >"$work/shots/shot 1.png"
printf '\x89PNG\r\n\x1a\n' >"$work/shots/shot 2.png"
# Photos in today's formats, real files from the decoder's corpus, in natural order, with a
# compressed SVG (which the decoder does not recognise) and a gzip file of text among them. On
# Linux each photo is shown and the compressed SVG reported; on Windows, whose decoder opens only
# the JPEG, every other one is reported as the format it is.
corpus=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../corpus
photos=$work/photos
mkdir "$photos"
photo_names=(
  ""  # photos count from 1
  "photo 1.jpg" "photo 2.png" "photo 3.webp" "photo 4.tif" "photo 5.tif" "photo 6.jxl"
  "photo 7.svg" "photo 8.avif" "photo 9.heic"
)
photo_sources=(
  "" orient/jpeg-1.jpg orient/png-1.png webp/lossy.webp tiff/rgb8-lzw.tif tiff/bigtiff.tif
  jxl/lossy.jxl svg/viewbox.svg avif/yuv420-8bit.avif heic/yuv420-8bit.heic
)
for n in $(seq 1 $(( ${#photo_names[@]} - 1 ))); do
  cp "$corpus/${photo_sources[$n]}" "$photos/${photo_names[$n]}"
done
cp "$corpus/svg/viewbox.svgz" "$photos/drawing.svgz"
echo "not a picture" | gzip -c >"$photos/notes.gz"
mkdir "$work/readonly"
printf "$jpeg#r" >"$work/readonly/photo.jpg"
chmod a-w "$work/readonly/photo.jpg"

# Expands a case's argument words: @album, @album/NAME, @bare, @locked, @shots, @missing,
# @lone.tga, @readonly (a read-only picture alone in its folder), @pN (one album picture), @pN-M (a run of them, either way round),
# @photos, @photos/NAME, @fN and @fN-M (the photos, as the album's pictures), - (nothing);
# anything else stays as it is.
expand_args() {
  local word first last step n
  expanded=()
  for word in $1; do
    case $word in
      @photos) expanded+=("$photos") ;;
      @photos/*) expanded+=("$photos/${word#@photos/}") ;;
      @p*-*)
        first=${word#@p}; last=${first#*-}; first=${first%-*}
        step=$(( first <= last ? 1 : -1 ))
        for n in $(seq "$first" "$step" "$last"); do expanded+=("$album/${names[$n]}"); done ;;
      @p*) expanded+=("$album/${names[${word#@p}]}") ;;
      @f*-*)
        first=${word#@f}; last=${first#*-}; first=${first%-*}
        step=$(( first <= last ? 1 : -1 ))
        for n in $(seq "$first" "$step" "$last"); do expanded+=("$photos/${photo_names[$n]}"); done ;;
      @f*) expanded+=("$photos/${photo_names[${word#@f}]}") ;;
      @album/*) expanded+=("$album/${word#@album/}") ;;
      @album | @bare | @locked | @shots | @lone.tga) expanded+=("$work/${word#@}") ;;
      @readonly) expanded+=("$work/readonly/photo.jpg") ;;
      @missing) expanded+=("$work/no such folder") ;;
      -) ;;
      *) expanded+=("$word") ;;
    esac
  done
}

failures=0
fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

# Checks that picture n of the record is the file wanted: on Linux a link to it, on Windows its
# content, and a hard link to it unless copies are wanted.
check_picture() {
  local record=$1 n=$2 wanted=$3 copies=$4 links
  if [[ $system == linux ]]; then
    if [[ ! -e $record/$n ]] || ! cmp -s "$record/$n" <(printf '%s' "$wanted"); then
      fail "picture$n.jpg links to '$(cat "$record/$n" 2>/dev/null)', wanted '$wanted'"
    fi
    return
  fi
  if [[ ! -e $record/$n ]] || ! cmp -s "$record/$n" "$wanted"; then
    fail "picture$n.jpg is not '$wanted'"
    return
  fi
  links=$(cat "$record/$n.links")
  if [[ $copies == yes ]]; then
    (( links == 1 )) || fail "picture$n.jpg has $links names, wanted a copy"
  else
    (( links >= 2 )) || fail "picture$n.jpg has $links names, wanted a hard link"
  fi
}

# Sets the user's TMP in the prefix as the system's settings do (empty: back to the prefix's own).
set_windows_tmp() {
  if [[ -n $1 ]]; then
    "${runner[@]}" reg add 'HKCU\Environment' /v TMP /t REG_SZ /d "$(windows_path "$1")" /f >/dev/null
  elif [[ -n $original_tmp ]]; then
    "${runner[@]}" reg add 'HKCU\Environment' /v TMP /t "${original_tmp%% *}" \
      /d "${original_tmp#* }" /f >/dev/null
  else
    "${runner[@]}" reg delete 'HKCU\Environment' /v TMP /f >/dev/null 2>&1 || true
  fi
}
if [[ $system == windows ]]; then
  # "TYPE VALUE" of the prefix's own TMP, or empty when it has none.
  original_tmp=$("${runner[@]}" reg query 'HKCU\Environment' /v TMP 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *TMP *\(REG_[A-Z_]*\) *\(.*\)$/\1 \2/p' || true)
fi

# One row: runs the launcher as the row says and checks everything it left.
#   name | systems | action | arguments | exit code | pictures, picture1 first | stderr (ERE)
# Systems: both, linux or windows. Action: what the stand-in does (exit:N; kill: ends itself as
# SIGKILL or Task Manager would; signal:SIG: waits, and the launcher gets SIG), or alone (no
# varnolt anywhere) or nobody (run without root's rights, so permissions count); then on
# Windows: tmp=non-ansi or tmp=elsewhere (TMP set to a folder the ANSI code page cannot name,
# or on another file system), copies (the pictures must be copies, not hard links).
run_case() {
  local action=$1 args=$2 want_code=$3 want_links=$4 want_err=$5
  local record=$work/record tmp=$work/tmp code=0 pid copies=no word modifiers
  read -r action modifiers <<<"$action"
  rm -rf "$record" "$tmp"
  mkdir -m 777 "$record"
  mkdir -m 1777 "$tmp"
  expand_args "$args"
  local -a run env
  if [[ $system == windows ]]; then
    tmp=$user_temp
    for word in $modifiers; do
      case $word in
        copies) copies=yes ;;
        tmp=non-ansi) tmp=$work/Ωμέγα; mkdir -p "$tmp"; set_windows_tmp "$tmp" ;;
        tmp=elsewhere)
          tmp=$(mktemp -d /dev/shm/varnolt-cases.XXXXXX)
          if [[ $(stat -c %d "$tmp") == $(stat -c %d "$work") ]]; then
            echo "skipped [$case_name]: /dev/shm is on the same file system" >&2
            rmdir "$tmp"
            return
          fi
          set_windows_tmp "$tmp" ;;
      esac
    done
    local -a windows_args=()
    for word in ${expanded[@]+"${expanded[@]}"}; do
      [[ $word == /* ]] && word=$(windows_path "$word")
      windows_args+=("$word")
    done
    run=("${runner[@]}" "$launcher_copy" ${windows_args[@]+"${windows_args[@]}"})
    [[ $action == alone ]] && run=("${runner[@]}" "$launcher_alone" ${windows_args[@]+"${windows_args[@]}"})
    env=(env FAKE_RECORD="$(windows_path "$record")" FAKE_ACTION="$action")
  else
    run=("$launcher_copy" ${expanded[@]+"${expanded[@]}"})
    env=(env TMPDIR="$tmp" FAKE_RECORD="$record" FAKE_ACTION="$action")
    case $action in
      alone) run[0]=$launcher_alone; env+=(PATH=/nonexistent) ;;
      nobody)
        if (( EUID == 0 )); then
          env=(setpriv --reuid=65534 --regid=65534 --clear-groups "${env[@]}")
        fi ;;
    esac
  fi
  if [[ $action == signal:* ]]; then
    (cd "$album" && exec "${env[@]}" "${run[@]}" 2>"$work/stderr") &
    pid=$!
    for _ in $(seq 1 100); do [[ -e $record/ready ]] && break; sleep 0.05; done
    kill -s "${action#signal:}" "$pid"
    wait "$pid" || code=$?
  else
    # The launcher's own descriptor 3 is open: varnolt gets one only with --verbose.
    (cd "$album" && "${env[@]}" "${run[@]}" 2>"$work/stderr" 3>&2) || code=$?
  fi
  if [[ $system == windows && $tmp != "$user_temp" ]]; then
    set_windows_tmp ""
  fi
  sed -i 's/\r$//' "$work/stderr"  # Windows ends its lines with CR LF
  [[ $code == "$want_code" ]] || fail "exit code $code, wanted $want_code"
  if [[ -z $want_err ]]; then
    [[ ! -s $work/stderr ]] || fail "unexpected standard error: $(cat "$work/stderr")"
  else
    grep -Eq -- "$want_err" "$work/stderr" || fail "standard error lacks '$want_err': $(cat "$work/stderr")"
  fi
  local left
  if [[ $system == windows ]]; then
    left=$(cd "$tmp" && ls -d varnolt-open-* 2>/dev/null || true)
  else
    left=$(ls -A "$tmp")
  fi
  [[ -z $left ]] || fail "left behind in the temporary folder: $left"
  if [[ $tmp == /dev/shm/* ]]; then rm -rf "$tmp"; fi
  if [[ $want_links == - ]]; then
    [[ ! -e $record/cwd ]] || fail "varnolt was started"
    return
  fi
  if [[ $system == windows ]]; then
    # As varnolt.exe reads it, in the ANSI code page: nothing lost to '?'. Under a TMP the code
    # page cannot name, the folder's short name.
    ! grep -q '?' "$record/cwd" || fail "varnolt.exe ran in $(cat "$record/cwd")"
    [[ $tmp != "$user_temp" ]] || grep -Eq '\\varnolt-open-[0-9a-f]{8}$' "$record/cwd" ||
      fail "varnolt.exe ran in $(cat "$record/cwd")"
  else
    [[ $(cat "$record/cwd") == "$tmp"/varnolt-open.* ]] || fail "varnolt ran in $(cat "$record/cwd")"
    [[ $(cat "$record/mode") == 700 ]] || fail "folder mode $(cat "$record/mode")"
  fi
  expand_args "$want_links"
  local n
  for n in 1 2 3 4 5 6 7 8 9; do
    if (( n <= ${#expanded[@]} )); then
      check_picture "$record" "$n" "${expanded[$((n - 1))]}" "$copies"
    elif [[ -e $record/$n ]]; then
      fail "picture$n.jpg made, wanted none"
    fi
  done
  if [[ $action == signal:TERM || $action == signal:INT ]]; then
    [[ $(cat "$record/signal" 2>/dev/null) == "${action#signal:}" ]] || fail "varnolt did not get $action"
  fi
}

cases=$(cat <<'TABLE'
folder: first nine in natural order   | both    | exit:0      | @album                  | 0   | @p1-9        | photo 4\.5\.tga: skipped, a TGA picture
a picture no varnolt opens, named     | both    | exit:0      | @album                  | 0   | @p1-9        | layers\.psd: skipped, a Photoshop picture \(varnolt does not open Photoshop\)
no argument: the current folder       | both    | exit:0      | -                       | 0   | @p1-9        | skipped, a TGA
varnolt's exit code passed on         | both    | exit:5      | @album                  | 5   | @p1-9        | TGA
folder from the fifth picture         | both    | exit:0      | --from 5 @album         | 0   | @p5-12       |
file: its neighbours, wrapping        | both    | exit:0      | @p11                    | 0   | @p11-12 @p1-7 | TGA
file from the third of its round      | both    | exit:0      | --from=3 @p11           | 0   | @p1-9        | TGA
nine files in the order given         | both    | exit:0      | @p9-1                   | 0   | @p9-1        |
eleven files: nine and a line         | both    | exit:0      | @p1-11                  | 0   | @p1-9        | 2 of 11 files left out.*--from 10
eleven files from the tenth           | both    | exit:0      | --from 10 @p1-11        | 0   | @p10-11      |
files that are not pictures skipped   | both    | exit:0      | @p1 @album/notes.txt @p2 | 0  | @p1-2        | notes\.txt: skipped, not a picture
varnolt killed with SIGKILL           | linux   | kill        | @album                  | 137 | @p1-9        | TGA
varnolt.exe ended as by Task Manager  | windows | kill        | @album                  | 1   | @p1-9        | TGA
SIGTERM passed on                     | linux   | signal:TERM | @p1-2                   | 0   | @p1-2        |
SIGINT passed on                      | linux   | signal:INT  | @p1-2                   | 0   | @p1-2        |
SIGHUP passed on                      | linux   | signal:HUP  | @p1-2                   | 129 | @p1-2        |
--verbose: reasons to standard error  | linux   | diagnose    | --verbose @p1-2         | 0   | @p1-2        | ^varnolt: a reason$
no --verbose: no reasons              | linux   | diagnose    | @p1-2                   | 0   | @p1-2        |
PNG passed over on Windows            | windows | exit:0      | @album                  | 0   | @p1-9        | photo 2\.5\.png: skipped, a PNG picture \(the Windows picture decoder does not open PNG\)
a folder of PNG screenshots           | windows | exit:0      | @shots                  | 1   | -            | shot 1\.png: skipped, a PNG picture
read-only picture copied, not linked  | windows | exit:0 copies | @readonly             | 0   | @readonly    |
TMP the ANSI code page cannot name    | windows | exit:0 tmp=non-ansi | @p5-6           | 0   | @p5-6        |
TMP on another file system: copies    | windows | exit:0 tmp=elsewhere copies | @p1-2   | 0   | @p1-2        |
today's photo formats, each shown     | linux   | exit:0      | @photos                 | 0   | @f1-9        | drawing\.svgz: skipped, a compressed SVG picture \(varnolt opens SVG only uncompressed\)
a JPEG XL among its neighbours        | linux   | exit:0      | @f6                     | 0   | @f6-9 @f1-5  | drawing\.svgz: skipped
today's photos on Windows: the JPEG   | windows | exit:0      | @photos                 | 0   | @f1          | photo 3\.webp: skipped, a WebP picture \(the Windows picture decoder does not open WebP\)
a PNG photo on Windows                | windows | exit:0      | @f2                     | 1   | -            | photo 2\.png: skipped, a PNG picture \(the Windows picture decoder does not open PNG\)
a TIFF photo on Windows               | windows | exit:0      | @f4                     | 1   | -            | photo 4\.tif: skipped, a TIFF picture \(the Windows picture decoder does not open TIFF\)
a BigTIFF photo on Windows            | windows | exit:0      | @f5                     | 1   | -            | photo 5\.tif: skipped, a TIFF picture \(the Windows
a JPEG XL photo on Windows            | windows | exit:0      | @f6                     | 1   | -            | photo 6\.jxl: skipped, a JPEG XL picture \(the Windows picture decoder does not open JPEG XL\)
an SVG drawing on Windows             | windows | exit:0      | @f7                     | 1   | -            | photo 7\.svg: skipped, an SVG picture \(the Windows picture decoder does not open SVG\)
an AVIF photo on Windows              | windows | exit:0      | @f8                     | 1   | -            | photo 8\.avif: skipped, an AVIF picture \(the Windows picture decoder does not open AVIF\)
a HEIC photo on Windows               | windows | exit:0      | @f9                     | 1   | -            | photo 9\.heic: skipped, a HEIC picture \(the Windows picture decoder does not open HEIC\)
a compressed SVG on its own           | linux   | exit:0      | @photos/drawing.svgz    | 1   | -            | drawing\.svgz: skipped, a compressed SVG picture \(varnolt opens SVG only uncompressed\)
a compressed SVG on Windows           | windows | exit:0      | @photos/drawing.svgz    | 1   | -            | drawing\.svgz: skipped, a compressed SVG picture \(the Windows picture decoder does not open SVG\)
gzip that is no SVG: not a picture    | both    | exit:0      | @f1 @photos/notes.gz    | 0   | @f1          | notes\.gz: skipped, not a picture
missing path                          | both    | exit:0      | @missing                | 1   | -            | no such folder: No such file or directory
one missing among files               | both    | exit:0      | @p1 @missing            | 1   | -            | No such file or directory
folder without pictures               | both    | exit:0      | @bare                   | 1   | -            | bare: no pictures varnolt can show
folder from past its last picture     | both    | exit:0      | --from 13 @album        | 1   | -            | no picture number 13, only 12
unreadable folder                     | linux   | nobody      | @locked                 | 1   | -            | locked: cannot read the folder
file that is not a picture            | both    | exit:0      | @album/notes.txt        | 1   | -            | notes\.txt: not a picture
a TGA file on its own                 | both    | exit:0      | @lone.tga               | 1   | -            | lone\.tga: skipped, a TGA picture
a folder among files                  | both    | exit:0      | @album @p1              | 2   | -            | one folder on its own
unknown option                        | both    | exit:0      | --fast @album           | 2   | -            | unknown option '--fast'
--from without a number               | both    | exit:0      | --from x @album         | 2   | -            | --from needs a whole number
--from 0                              | both    | exit:0      | --from 0 @album         | 2   | -            | --from needs a whole number
no varnolt anywhere                   | both    | alone       | @album                  | 127 | -            | varnolt(\.exe)? not found
TABLE
)

trim() { local value=$1; value=${value#"${value%%[![:space:]]*}"}; echo "${value%"${value##*[![:space:]]}"}"; }
ran=0
while IFS='|' read -r case_name systems action args code links err; do
  case_name=$(trim "$case_name")
  systems=$(trim "$systems")
  [[ $systems == both || $systems == "$system" ]] || continue
  run_case "$(trim "$action")" "$(trim "$args")" "$(trim "$code")" "$(trim "$links")" "$(trim "$err")"
  ran=$((ran + 1))
done <<<"$cases"

# --help and --version answer on standard output and change nothing.
if [[ $system == windows ]]; then
  version_run=("${runner[@]}" "$launcher_copy")
else
  version_run=("$launcher_copy")
fi
help=$("${version_run[@]}" --help | tr -d '\r')
grep -q '^Usage: varnolt-open' <<<"$help" || { case_name=help; fail "no usage"; }
# The formats it names are the ones this system's varnolt shows.
if [[ $system == windows ]]; then
  grep -qx '  JPEG, BMP, GIF, ICO, EMF, WMF' <<<"$help" || { case_name=help; fail "formats: $help"; }
else
  grep -q '^  JPEG, PNG, WebP, TIFF, JPEG XL, AVIF, HEIC, .*SVG$' <<<"$help" || { case_name=help; fail "formats: $help"; }
fi
"${version_run[@]}" --version | grep -Eq '^varnolt-open [0-9]' || { case_name=version; fail "no version"; }

# Windows: a launcher killed outright takes varnolt.exe with it (its job), and the folder it
# could not remove is removed by the next launcher.
if [[ $system == windows ]]; then
  case_name="launcher killed, its folder removed by the next"
  record=$work/record
  rm -rf "$record" && mkdir "$record"
  (cd "$album" && exec env FAKE_RECORD="$(windows_path "$record")" FAKE_ACTION=wait \
    "${runner[@]}" "$launcher_copy" "$(windows_path "${album}/${names[1]}")" 2>/dev/null) &
  pid=$!
  for _ in $(seq 1 200); do [[ -e $record/ready ]] && break; sleep 0.05; done
  [[ -e $record/ready ]] || fail "the stand-in did not start"
  # Wine may start the program in a child of the process started here: every process running
  # this copy of the launcher is killed.
  kill -KILL $(pgrep -f -- "$launcher_copy") 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  stand_in_name="$(windows_path "$work/bin/varnolt.exe")"
  for _ in $(seq 1 100); do
    ps -eo args | grep -Fxq -- "$stand_in_name" || break
    sleep 0.05
  done
  ! ps -eo args | grep -Fxq -- "$stand_in_name" || fail "varnolt.exe outlived its launcher"
  ls -d "$user_temp"/varnolt-open-* >/dev/null 2>&1 || fail "the killed launcher's folder is gone already"
  rm -rf "$record" && mkdir "$record"
  env FAKE_RECORD="$(windows_path "$record")" FAKE_ACTION=exit:0 \
    "${runner[@]}" "$launcher_copy" "$(windows_path "$album/${names[1]}")" 2>/dev/null ||
    fail "the next launch failed"
  left=$(cd "$user_temp" && ls -d varnolt-open-* 2>/dev/null || true)
  [[ -z $left ]] || fail "left behind in the temporary folder: $left"
fi

(( failures == 0 )) || { echo "$failures failures" >&2; exit 1; }
echo "launcher_cases ($system): ok, $ran cases"
