#!/usr/bin/env bash
# Builds the registry file reader's fuzz target with clang (libFuzzer + AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs it for a given number of seconds (default 30),
# seeded with a small registry export. Exits non-zero on a finding; the input that shows it
# is left in the build folder, the whole output in registry-fuzz.log there.
# Usage: tests/platform/fuzz/run_fuzz.sh [seconds] [build folder]
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${2:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZIV_FUZZ=ON -DZIV_KIT=ON -DZIV_TESTS=OFF -DZIV_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target registry_fuzz >/dev/null

seeds="$build/registry-fuzz-seeds"
corpus="$build/registry-fuzz-corpus"
mkdir -p "$seeds" "$corpus"
# A registry with plug-in registrations, a continued hex value and a comment.
printf 'Windows Registry Editor Version 5.00\r\n\r\n; plug-ins\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins\\Acme]\r\n@="Acme"\r\n"Library"="/opt/acme/acme.so"\r\n"Blob"=hex:01,02,\\\r\n  03\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Korvantis\\Quillmark\\Seven Zip]\r\n"Path"="/usr/bin/"\r\n' >"$seeds/plugins.reg"

log="$build/registry-fuzz.log"
status=0
"$build/bin/registry_fuzz" -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 -artifact_prefix="$build/registry-" "$corpus" "$seeds" \
  >"$log" 2>&1 || status=$?
grep -E "^(Done|stat::number_of_executed_units|SUMMARY)|ERROR|Test unit written" "$log" || true
if [ "$status" -ne 0 ]; then
  echo "registry_fuzz: finding (exit $status), see $log" >&2
  exit 1
fi
