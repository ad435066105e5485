#!/usr/bin/env bash
# check-exports.sh LIBRARY
# Fails, naming them, when the dynamic symbol table of LIBRARY defines
# anything outside namespace Quarn: every defined dynamic symbol, demangled,
# must be Quarn::..., or the typeinfo, typeinfo name, vtable or VTT of a class
# in Quarn.
set -euo pipefail
library=$1
symbols=$(nm -D --defined-only --format=posix "$library" | cut -d' ' -f1 | sed 's/@.*//' | c++filt)
if [[ -z $symbols ]]; then
  echo "check-exports: $library defines no dynamic symbols" >&2
  exit 1
fi
outside=$(grep -Ev '^((typeinfo|typeinfo name|vtable|VTT) for )?Quarn::' <<<"$symbols" || true)
if [[ -n $outside ]]; then
  echo "check-exports: $library exports symbols outside namespace Quarn:" >&2
  echo "$outside" >&2
  exit 1
fi
echo "check-exports: $(wc -l <<<"$symbols") dynamic symbols, all in namespace Quarn"
