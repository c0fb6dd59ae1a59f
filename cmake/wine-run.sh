#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...].
# The prefix is made on first use, once even when several programs start together. Wine's own
# messages stay off unless WINEDEBUG asks for them.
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
exec wine "$@"
