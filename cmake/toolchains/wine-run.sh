#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# Runs a Windows program under Wine in the prefix PREFIX, made on first use
# (one process makes it while the others wait), without Wine's debug output
# and without offering to install Mono or Gecko.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.quarn-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.quarn-ready" ]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver --wait >/dev/null 2>&1 || true
      touch "$prefix/.quarn-ready"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
