#!/usr/bin/env bash
# Builds the registry file reader's fuzz target with clang (libFuzzer + AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs it for a given number of seconds (default 30),
# seeded with a small registry export.
# Usage: tests/platform/fuzz/run_fuzz.sh [seconds] [build folder]
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$(realpath -m "${2:-$root/build-fuzz}")"
source "$root/tests/fuzz_common.sh"

fuzz_build "$root" "$build" registry_fuzz
seeds="$build/registry-fuzz-seeds"
mkdir -p "$seeds"
# Plug-in registrations, a continued hex value and a comment.
printf 'Windows Registry Editor Version 5.00\r\n\r\n; plug-ins\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins\\Acme]\r\n@="Acme"\r\n"Library"="/opt/acme/acme.so"\r\n"Blob"=hex:01,02,\\\r\n  03\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Korvantis\\Quillmark\\Seven Zip]\r\n"Path"="/usr/bin/"\r\n' >"$seeds/plugins.reg"
fuzz_run registry_fuzz "$seconds" "$build" "$seeds" 16384
