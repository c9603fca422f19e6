#!/usr/bin/env bash
# Builds the project loader's fuzz target with clang (libFuzzer + AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs it for a given number of seconds (default 30),
# seeded with the sample project and a script that includes itself.
# Usage: tests/project/fuzz/run_fuzz.sh [seconds] [build folder]
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$(realpath -m "${2:-$root/build-fuzz}")"
source "$root/tests/fuzz_common.sh"

fuzz_build "$root" "$build" project_fuzz
seeds="$build/project-fuzz-seeds"
mkdir -p "$seeds"
# The sample project with its script behind a NUL, the script renamed as the target expects.
{ sed '1s/.*/app.vel/' "$root/examples/demo/demo.mpr"; printf '\0'; cat "$root/examples/demo/demo.vel"; } \
  >"$seeds/demo"
# An include of the script itself, so the include expansion and its cycle check get inputs.
{ printf 'app.vel\r\n$\r\n$\r\n$\r\n$\r\n0\r\n'; printf '\0'
  printf 'Include Script\r\n$\r\nK1\r\n$\r\nK1\r\napp.vel\r\n$\r\n\r\n$\r\n\r\n$\r\n'; } >"$seeds/include"
fuzz_run project_fuzz "$seconds" "$build" "$seeds" 16384
