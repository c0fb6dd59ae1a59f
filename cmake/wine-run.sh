#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]. With the
# prefix alone it only makes sure the prefix exists. The prefix is made on first use, once even
# when several programs start together. Wine's own messages stay off unless WINEDEBUG asks.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [[ ! -f "$prefix/system.reg" ]]; then
    wineboot --init >/dev/null 2>&1
    wineserver --wait
  fi
) 9>"$prefix.lock"
[[ $# -eq 0 ]] || exec wine "$@"
