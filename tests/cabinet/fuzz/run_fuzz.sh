#!/usr/bin/env bash
# Builds the two cabinet fuzz targets with clang (libFuzzer + AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs each for a given number of seconds (default 30):
# extraction of arbitrary bytes, seeded with cabinets zivcab and gcab make, and the
# writer's round trip. Exits non-zero on a finding; the input that shows it is left in
# the build folder, the whole output in cabinet-*-fuzz.log there.
# Usage: tests/cabinet/fuzz/run_fuzz.sh [seconds] [build folder]
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${2:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZIV_FUZZ=ON -DZIV_KIT=ON -DZIV_TESTS=OFF -DZIV_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target zivcab cabinet_extract_fuzz cabinet_roundtrip_fuzz >/dev/null

# Seeds: small cabinets of each kind, one byte of reading options in front.
seeds="$build/cabinet-fuzz-seeds"
rm -rf "$seeds" "$build/cabinet-fuzz-src"
mkdir -p "$seeds" "$build/cabinet-fuzz-src/sub" "$build/cabinet-extract-corpus" \
  "$build/cabinet-roundtrip-corpus"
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
printf '\001\005\002some bytes for a round trip through a cabinet' >"$build/cabinet-roundtrip-corpus/seed"

status=0
for target in extract roundtrip; do
  log="$build/cabinet-$target-fuzz.log"
  extra=()
  if [ "$target" = extract ]; then extra=("$seeds"); fi
  "$build/bin/cabinet_${target}_fuzz" -max_total_time="$seconds" -max_len=65536 \
    -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$build/cabinet-$target-" "$build/cabinet-$target-corpus" \
    "${extra[@]}" >"$log" 2>&1 || status=$?
  grep -E "^(Done|stat::number_of_executed_units|SUMMARY)|ERROR|Test unit written" "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "cabinet_${target}_fuzz: finding (exit $status), see $log" >&2
    exit 1
  fi
done
