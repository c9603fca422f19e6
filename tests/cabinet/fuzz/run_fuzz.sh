#!/usr/bin/env bash
# Builds the two cabinet fuzz targets with clang (libFuzzer + AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs each for a given number of seconds (default 30):
# extraction of arbitrary bytes, seeded with cabinets zivcab and gcab make, and the
# writer's round trip. Exits non-zero on a finding.
# Usage: tests/cabinet/fuzz/run_fuzz.sh [seconds] [build folder]
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$(realpath -m "${2:-$root/build-fuzz}")"
source "$root/tests/fuzz_common.sh"

fuzz_build "$root" "$build" zivcab cabinet_extract_fuzz cabinet_roundtrip_fuzz

# Seeds: small cabinets of each kind, one byte of reading options in front.
seeds="$build/cabinet-fuzz-seeds"
rm -rf "$seeds" "$build/cabinet-fuzz-src"
mkdir -p "$seeds" "$build/cabinet-fuzz-src/sub" "$build/cabinet-roundtrip-seeds"
src="$build/cabinet-fuzz-src"
printf 'hello cabinet\r\n%.0s' $(seq 1 200) >"$src/text.txt"
head -c 3000 "$root/README.md" >"$src/sub/readme.md"
: >"$src/empty"
make_seed() {  # <name> <options byte in octal> <zivcab arguments...>
  local name="$1" options="$2"
  shift 2
  rm -f "$build/seed.cab"* 
  "$build/bin/zivcab" c "$@" "$build/seed.cab" "$src" >/dev/null
  { printf "\\$options"; cat "$build/seed.cab"; } >"$seeds/$name"
}
make_seed stored 000 -m none -r -P
make_seed mszip 000 -m mszip -r -P
make_seed mszip-flat 004 -m mszip -r
(cd "$src" && gcab -c -z "$build/gcab.cab" text.txt sub/readme.md >/dev/null)
{ printf '\000'; cat "$build/gcab.cab"; } >"$seeds/gcab"
{ printf '\001'; printf 'MZ stub'; cat "$build/gcab.cab"; } >"$seeds/offset"
printf '\001\005\002some bytes for a round trip through a cabinet' >"$build/cabinet-roundtrip-seeds/seed"

fuzz_run cabinet_extract_fuzz "$seconds" "$build" "$seeds" 65536
fuzz_run cabinet_roundtrip_fuzz "$seconds" "$build" "$build/cabinet-roundtrip-seeds" 65536
