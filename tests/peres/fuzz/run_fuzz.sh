#!/usr/bin/env bash
# Builds the PE reader's fuzz target with clang (libFuzzer + AddressSanitizer)
# and runs it for a given number of seconds (default 30), seeded with the kit's
# stubs. Exits non-zero when the fuzzer finds a crash, a leak or a broken
# round trip; the input that shows it is left in the build folder, the whole
# output in fuzz.log there.
# Usage: tests/peres/fuzz/run_fuzz.sh [seconds] [build folder]
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${2:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZIV_FUZZ=ON -DZIV_KIT=ON -DZIV_TESTS=OFF -DZIV_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target ziv_kit peres_fuzz >/dev/null

seeds="$build/fuzz-seeds"
corpus="$build/fuzz-corpus"
mkdir -p "$seeds" "$corpus"
cp "$build/bin/interop/velstub.exe" "$build/bin/dependent.exe" "$build/bin/interop/vel.dll" \
  "$root/kit/icons/icon.ico" "$seeds/"
# Inputs that once showed a fault run first, every time.
cp "$root/tests/peres/fuzz/regressions/"* "$seeds/"

log="$build/fuzz.log"
status=0
"$build/bin/peres_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
grep -E "^(Done|stat::number_of_executed_units|SUMMARY)|ERROR|Test unit written" "$log" || true
if [ "$status" -ne 0 ]; then
  echo "peres_fuzz: finding (exit $status), see $log" >&2
  exit 1
fi
