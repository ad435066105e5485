#!/usr/bin/env bash
# check-dll-exports.sh OBJDUMP DLL BASELINE
# Fails, naming them, when the export table of the Windows DLL and the
# dynamic symbols of the ELF baseline (abi/<SONAME>.abi) differ: the same
# functions and data, demangled, with two differences of the platforms set
# aside. On Win64 std::size_t is unsigned long long, and the ELF library
# alone exports typeinfo names and the statics of inline functions.
set -euo pipefail
objdump=$1 dll=$2 baseline=$3
normalize() { c++filt | sed 's/unsigned long long/unsigned long/g' | sort; }
exported=$("$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  grep -o '_Z[^ ]*$' | normalize)
if [[ -z $exported ]]; then
  echo "check-dll-exports: $dll exports no symbols" >&2
  exit 1
fi
expected=$(grep -o "<elf-symbol name='[^']*'" "$baseline" | sed "s/<elf-symbol name='//; s/'$//" |
  normalize | grep -Ev '^typeinfo name for |\(\)::' || true)
difference=$(diff <(echo "$expected") <(echo "$exported") || true)
if [[ -n $difference ]]; then
  echo "check-dll-exports: $dll and $baseline differ (< only in the baseline, > only in the DLL):" >&2
  grep '^[<>]' <<<"$difference" >&2
  exit 1
fi
echo "check-dll-exports: $(wc -l <<<"$exported") exports, as the baseline has them"
