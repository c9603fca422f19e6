#!/usr/bin/env bash
# Builds the fuzz target of the stored string pool and table forms with clang (libFuzzer +
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs it for a given number of seconds
# (default 30), seeded with a small pool and a table of each string width.
# Usage: tests/msidbwrap/fuzz/run_fuzz.sh [seconds] [build folder]
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$(realpath -m "${2:-$root/build-fuzz}")"
source "$root/tests/fuzz_common.sh"

fuzz_build "$root" "$build" stored_forms_fuzz
seeds="$build/stored-forms-fuzz-seeds"
mkdir -p "$seeds"
# Shape, split, then a pool (code page 1252, "ab" twice referred to, an unused number)
# followed by its data.
printf '\044\200\344\004\000\000\002\000\002\000\000\000\000\000ab' >"$seeds/pool"
printf '\244\100\001\000\002\000\003\200\001\002\003\004\005\006\007\010' >"$seeds/table"
fuzz_run stored_forms_fuzz "$seconds" "$build" "$seeds" 4096
