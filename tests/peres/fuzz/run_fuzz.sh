#!/usr/bin/env bash
# Builds the PE reader's fuzz target with clang (libFuzzer + AddressSanitizer) and runs it
# for a given number of seconds (default 30), seeded with the kit's stubs and the inputs
# that once showed a fault. Exits non-zero on a crash, a leak or a broken round trip.
# Usage: tests/peres/fuzz/run_fuzz.sh [seconds] [build folder]
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$(realpath -m "${2:-$root/build-fuzz}")"
source "$root/tests/fuzz_common.sh"

fuzz_build "$root" "$build" ziv_kit peres_fuzz
seeds="$build/peres-fuzz-seeds"
mkdir -p "$seeds"
cp "$build/bin/interop/velstub.exe" "$build/bin/dependent.exe" "$build/bin/interop/vel.dll" \
  "$root/kit/icons/icon.ico" "$root/tests/peres/fuzz/regressions/"* "$seeds/"
fuzz_run peres_fuzz "$seconds" "$build" "$seeds" 65536
