#!/usr/bin/env bash
# Builds the project loader's fuzz target with clang (libFuzzer + AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs it for a given number of seconds (default 30),
# seeded with the sample project. Exits non-zero on a finding; the input that shows it
# is left in the build folder, the whole output in project-fuzz.log there.
# Usage: tests/project/fuzz/run_fuzz.sh [seconds] [build folder]
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${2:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZIV_FUZZ=ON -DZIV_KIT=ON -DZIV_TESTS=OFF -DZIV_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target project_fuzz >/dev/null

seeds="$build/project-fuzz-seeds"
corpus="$build/project-fuzz-corpus"
mkdir -p "$seeds" "$corpus"
# The sample project with its script behind a NUL, the script renamed as the target expects.
{ sed '1s/.*/app.vel/' "$root/examples/demo/demo.mpr"; printf '\0'; cat "$root/examples/demo/demo.vel"; } \
  >"$seeds/demo"
# An include of the script itself, so the include expansion and its cycle check get inputs.
{ printf 'app.vel\r\n$\r\n$\r\n$\r\n$\r\n0\r\n'; printf '\0'
  printf 'Include Script\r\n$\r\nK1\r\n$\r\nK1\r\napp.vel\r\n$\r\n\r\n$\r\n\r\n$\r\n'; } >"$seeds/include"

log="$build/project-fuzz.log"
status=0
"$build/bin/project_fuzz" -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 -artifact_prefix="$build/project-" "$corpus" "$seeds" \
  >"$log" 2>&1 || status=$?
grep -E "^(Done|stat::number_of_executed_units|SUMMARY)|ERROR|Test unit written" "$log" || true
if [ "$status" -ne 0 ]; then
  echo "project_fuzz: finding (exit $status), see $log" >&2
  exit 1
fi
