#!/usr/bin/env bash
# varnolt-open against a stand-in varnolt that records what it was given: for each case of the
# table below, the links picture1.jpg … picture9.jpg (byte for byte), the folder they are in and
# its mode, the exit code, standard error, and that the private folder is gone afterwards.
# Usage: launcher_cases.sh VARNOLT_OPEN
set -euo pipefail
set -m  # background jobs keep SIGINT, as started from a terminal
launcher=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# The stand-in varnolt lies beside a copy of the launcher, where the launcher looks first.
mkdir "$work/bin" "$work/alone"
cp "$launcher" "$work/bin/varnolt-open"
cp "$launcher" "$work/alone/varnolt-open"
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
  kill) kill -KILL $$ ;;
  signal:*)
    trap 'echo TERM >"$record/signal"; exit 0' TERM
    trap 'echo INT >"$record/signal"; exit 0' INT
    touch "$record/ready"
    while :; do sleep 0.05; done ;;
esac
FAKE
chmod 755 "$work/bin/varnolt"

# The album: twelve pictures under awkward names, which natural order sorts photo 1 … photo 12
# (byte order would put "PHOTO 8" first and "photo 10" after "photo 1"), and files that are not
# to be shown: a TGA (which the icon recognition alone would claim), text, an empty file, a
# dangling link, a pipe that must not block, a subfolder and a hidden picture.
album=$work/album
mkdir -p "$album/sub"
# Each picture is only the signature its format is recognised by (printf formats).
jpeg='\xff\xd8\xff\xe0'
names=(
  ""  # pictures count from 1
  "photo 1.jpg" "photo 2.png" "photo 3 'single' \"double\".gif" "photo 4.jpg"
  $'photo 5\nsecond line.jpg' $'photo 6 \xe9t\xe9.jpg' "photo 7.bmp" "PHOTO 8.jpg"
  "photo 9.emf" "photo 10.jpg" "photo 11" "photo 12.jpg"
)
signatures=(
  "" "$jpeg" '\x89PNG\r\n\x1a\n' "GIF89a" "$jpeg" "$jpeg" "$jpeg" "BM" "$jpeg"
  "\\x01$(printf '\\x00%.0s' $(seq 39)) EMF" "$jpeg" "$jpeg" "$jpeg"
)
for n in $(seq 1 12); do
  printf "${signatures[$n]}" >"$album/${names[$n]}"
done
printf '\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\0\x10\x20\x30' >"$album/photo 4.5.tga"
echo "not a picture" >"$album/notes.txt"
: >"$album/empty.jpg"
ln -s "$album/missing.jpg" "$album/photo 0 dangling.jpg"
mkfifo "$album/pipe"
printf "$jpeg" >"$album/sub/photo 1.jpg"
printf "$jpeg" >"$album/.hidden.jpg"
mkdir "$work/bare" "$work/locked"
printf "$jpeg" >"$work/locked/photo.jpg"
chmod 000 "$work/locked"
printf '\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\0' >"$work/lone.tga"

# Expands a case's argument words: @album, @album/NAME, @bare, @locked, @missing, @lone.tga, @pN
# (one album picture), @pN-M (a run of them, either way round), - (nothing); anything else stays
# as it is.
expand_args() {
  local word first last step n
  expanded=()
  for word in $1; do
    case $word in
      @p*-*)
        first=${word#@p}; last=${first#*-}; first=${first%-*}
        step=$(( first <= last ? 1 : -1 ))
        for n in $(seq "$first" "$step" "$last"); do expanded+=("$album/${names[$n]}"); done ;;
      @p*) expanded+=("$album/${names[${word#@p}]}") ;;
      @album/*) expanded+=("$album/${word#@album/}") ;;
      @album | @bare | @locked | @lone.tga) expanded+=("$work/${word#@}") ;;
      @missing) expanded+=("$work/no such folder") ;;
      -) ;;
      *) expanded+=("$word") ;;
    esac
  done
}

failures=0
fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

# One row: runs the launcher as the row says and checks everything it left.
#   name | action of the stand-in | arguments | exit code | links, picture1 first | stderr (ERE)
# Actions: exit:N, kill (SIGKILL itself), signal:SIG (waits; the launcher gets SIG), alone (no
# varnolt anywhere), nobody (run without root's rights, so permissions count).
run_case() {
  local action=$1 args=$2 want_code=$3 want_links=$4 want_err=$5
  local record=$work/record tmp=$work/tmp code=0 pid
  rm -rf "$record" "$tmp"
  mkdir -m 777 "$record"
  mkdir -m 1777 "$tmp"
  expand_args "$args"
  local run=("$work/bin/varnolt-open" "${expanded[@]}")
  local -a env=(env TMPDIR="$tmp" FAKE_RECORD="$record" FAKE_ACTION="$action")
  case $action in
    alone) run[0]=$work/alone/varnolt-open; env+=(PATH=/nonexistent) ;;
    nobody)
      if (( EUID == 0 )); then
        env=(setpriv --reuid=65534 --regid=65534 --clear-groups "${env[@]}")
      fi ;;
  esac
  if [[ $action == signal:* ]]; then
    (cd "$album" && exec "${env[@]}" "${run[@]}" 2>"$work/stderr") &
    pid=$!
    for _ in $(seq 1 100); do [[ -e $record/ready ]] && break; sleep 0.05; done
    kill -s "${action#signal:}" "$pid"
    wait "$pid" || code=$?
  else
    (cd "$album" && "${env[@]}" "${run[@]}" 2>"$work/stderr") || code=$?
  fi
  [[ $code == "$want_code" ]] || fail "exit code $code, wanted $want_code"
  if [[ -z $want_err ]]; then
    [[ ! -s $work/stderr ]] || fail "unexpected standard error: $(cat "$work/stderr")"
  else
    grep -Eq -- "$want_err" "$work/stderr" || fail "standard error lacks '$want_err': $(cat "$work/stderr")"
  fi
  [[ -z $(ls -A "$tmp") ]] || fail "left behind in TMPDIR: $(ls -A "$tmp")"
  if [[ $want_links == - ]]; then
    [[ ! -e $record/cwd ]] || fail "varnolt was started"
    return
  fi
  [[ $(cat "$record/cwd") == "$tmp"/varnolt-open.* ]] || fail "varnolt ran in $(cat "$record/cwd")"
  [[ $(cat "$record/mode") == 700 ]] || fail "folder mode $(cat "$record/mode")"
  expand_args "$want_links"
  local n
  for n in 1 2 3 4 5 6 7 8 9; do
    if (( n <= ${#expanded[@]} )); then
      if [[ ! -e $record/$n ]] || ! cmp -s "$record/$n" <(printf '%s' "${expanded[$((n - 1))]}"); then
        fail "picture$n.jpg links to '$(cat "$record/$n" 2>/dev/null)', wanted '${expanded[$((n - 1))]}'"
      fi
    elif [[ -e $record/$n ]]; then
      fail "picture$n.jpg made, wanted none"
    fi
  done
  if [[ $action == signal:TERM || $action == signal:INT ]]; then
    [[ $(cat "$record/signal" 2>/dev/null) == "${action#signal:}" ]] || fail "varnolt did not get $action"
  fi
}

cases=$(cat <<'TABLE'
folder: first nine in natural order   | exit:0      | @album                  | 0   | @p1-9        | photo 4\.5\.tga: skipped, a TGA picture
no argument: the current folder       | exit:0      | -                       | 0   | @p1-9        | skipped, a TGA
varnolt's exit code passed on         | exit:5      | @album                  | 5   | @p1-9        | TGA
folder from the fifth picture         | exit:0      | --from 5 @album         | 0   | @p5-12       |
file: its neighbours, wrapping        | exit:0      | @p11                    | 0   | @p11-12 @p1-7 | TGA
file from the third of its round      | exit:0      | --from=3 @p11           | 0   | @p1-9        | TGA
nine files in the order given         | exit:0      | @p9-1                   | 0   | @p9-1        |
eleven files: nine and a line         | exit:0      | @p1-11                  | 0   | @p1-9        | 2 of 11 files left out.*--from 10
eleven files from the tenth           | exit:0      | --from 10 @p1-11        | 0   | @p10-11      |
files that are not pictures skipped   | exit:0      | @p1 @album/notes.txt @p2 | 0  | @p1-2        | notes\.txt: skipped, not a picture
varnolt killed with SIGKILL           | kill        | @album                  | 137 | @p1-9        | TGA
SIGTERM passed on                     | signal:TERM | @p1-2                   | 0   | @p1-2        |
SIGINT passed on                      | signal:INT  | @p1-2                   | 0   | @p1-2        |
SIGHUP passed on                      | signal:HUP  | @p1-2                   | 129 | @p1-2        |
missing path                          | exit:0      | @missing                | 1   | -            | no such folder: No such file or directory
one missing among files               | exit:0      | @p1 @missing            | 1   | -            | No such file or directory
folder without pictures               | exit:0      | @bare                   | 1   | -            | bare: no pictures varnolt can show
folder from past its last picture     | exit:0      | --from 13 @album        | 1   | -            | no picture number 13, only 12
unreadable folder                     | nobody      | @locked                 | 1   | -            | locked: cannot read the folder
file that is not a picture            | exit:0      | @album/notes.txt        | 1   | -            | notes\.txt: not a picture
a TGA file on its own                 | exit:0      | @lone.tga               | 1   | -            | lone\.tga: skipped, a TGA picture
a folder among files                  | exit:0      | @album @p1              | 2   | -            | one folder on its own
unknown option                        | exit:0      | --fast @album           | 2   | -            | unknown option '--fast'
--from without a number               | exit:0      | --from x @album         | 2   | -            | --from needs a whole number
--from 0                              | exit:0      | --from 0 @album         | 2   | -            | --from needs a whole number
no varnolt anywhere                   | alone       | @album                  | 127 | -            | varnolt not found
TABLE
)

trim() { local value=$1; value=${value#"${value%%[![:space:]]*}"}; echo "${value%"${value##*[![:space:]]}"}"; }
while IFS='|' read -r case_name action args code links err; do
  case_name=$(trim "$case_name")
  run_case "$(trim "$action")" "$(trim "$args")" "$(trim "$code")" "$(trim "$links")" "$(trim "$err")"
done <<<"$cases"

# --help and --version answer on standard output and change nothing.
"$work/bin/varnolt-open" --help | grep -q '^Usage: varnolt-open' || { case_name=help; fail "no usage"; }
"$work/bin/varnolt-open" --version | grep -Eq '^varnolt-open [0-9]' || { case_name=version; fail "no version"; }

(( failures == 0 )) || { echo "$failures failures" >&2; exit 1; }
echo "launcher_cases: ok"
