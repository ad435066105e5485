#!/usr/bin/env bash
# abi.sh check|baseline LIBRARY
#
# The guard of the library's ABI, with libabigail (Debian: abigail-tools).
# The baseline of a SONAME is abi/<SONAME>.abi (abi/libquarn-base.so.1.abi),
# an abidw dump of a RelWithDebInfo build (the `package` preset), limited to
# the interfaces the library exports and the types of include/Quarn/.
#
#   check     compares LIBRARY with the baseline of its SONAME: fails, with
#             abidiff's report, on any change to what the baseline holds
#             (removed or changed functions and variables, changed types);
#             functions and variables only added pass, and are listed.
#   baseline  writes the baseline of LIBRARY's SONAME from LIBRARY, on
#             purpose: after adding to the interface, or with a new SONAME
#             after an incompatible change (docs/installing.md: "The ABI").
set -euo pipefail
mode=${1:-}
library=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
headers=$here/../include/Quarn
if [[ $mode != check && $mode != baseline || -z $library ]]; then
  echo "usage: abi.sh check|baseline LIBRARY" >&2
  exit 2
fi
for tool in abidw abidiff readelf; do
  if ! command -v $tool >/dev/null; then
    echo "abi.sh: $tool is missing; install it with: apt-get install abigail-tools binutils" >&2
    exit 2
  fi
done
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [[ -z $soname ]]; then
  echo "abi.sh: $library has no SONAME" >&2
  exit 2
fi
# (Whole outputs into variables: grep -q in a pipeline would end the writer
# early, which pipefail reports as a failure.)
sections=$(readelf -S "$library")
if [[ $sections != *.debug_info* ]]; then
  echo "abi.sh: $library has no debug information; use a RelWithDebInfo build" \
    "(cmake --workflow --preset package)" >&2
  exit 2
fi
baseline=$here/$soname.abi

if [[ $mode == baseline ]]; then
  abidw --headers-dir "$headers" --drop-private-types --exported-interfaces-only \
    --short-locs --no-corpus-path --no-comp-dir-path --out-file "$baseline" "$library"
  echo "abi.sh: wrote $baseline from $library"
  exit 0
fi

if [[ ! -f $baseline ]]; then
  echo "abi.sh: no baseline for $soname ($baseline)." >&2
  echo "A new SONAME starts its baseline with: abi/abi.sh baseline $library" >&2
  exit 1
fi
# The same view of the library as the baseline's: exported interfaces only,
# and only the types of the public headers (the private contents behind the
# handles may change freely).
options=(--headers-dir1 "$headers" --headers-dir2 "$headers" --exported-interfaces-only)
status=0
report=$(abidiff --no-added-syms "${options[@]}" "$baseline" "$library") || status=$?
if [[ $status -ne 0 ]]; then
  echo "$report"
  if (( status & 3 )); then
    echo "abi.sh: abidiff failed (status $status)" >&2
  else
    echo "abi.sh: $library is not ABI-compatible with $baseline (abidiff status $status)." >&2
    echo "Undo the change, or make it on purpose with a new SONAME (docs/installing.md: \"The ABI\")." >&2
  fi
  exit 1
fi
# Compatible. Report what was added, which the baseline does not hold yet.
status=0
added=$(abidiff "${options[@]}" "$baseline" "$library") || status=$?
if [[ $status -ne 0 ]]; then
  echo "$added"
  echo "abi.sh: compatible with $baseline; the additions above are not in the baseline yet" \
    "(abi/abi.sh baseline $library records them)."
else
  echo "abi.sh: $library has the ABI of $baseline"
fi
