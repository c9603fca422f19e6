#!/usr/bin/env bash
# Builds the .NET assembly reader's fuzz target with clang (libFuzzer + AddressSanitizer)
# and runs it for a given number of seconds (default 30), seeded with small assemblies
# compiled here by the mono compiler (plain, strong-named, with a culture).
# Usage: tests/peres/fuzz/run_assembly_fuzz.sh [seconds] [build folder]
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${2:-$root/build-fuzz}"
source "$root/tests/fuzz_common.sh"

fuzz_build "$root" "$build" assembly_fuzz
seeds="$build/assembly-fuzz-seeds"
mkdir -p "$seeds"
cat >"$seeds/seed.cs" <<'CS'
[assembly: System.Reflection.AssemblyVersion("1.2.3.4")]
namespace Seed { public class Item { public int Value; public string Name() { return "x"; } } }
CS
printf '[assembly: System.Reflection.AssemblyCulture("de-DE")]\n' | cat - "$seeds/seed.cs" >"$seeds/cultured.cs"
sn -q -k "$seeds/seed.snk"
mcs -nologo -target:library -out:"$seeds/plain.dll" "$seeds/seed.cs"
mcs -nologo -target:library -keyfile:"$seeds/seed.snk" -out:"$seeds/strong.dll" "$seeds/cultured.cs"
rm -f "$seeds"/*.cs "$seeds/seed.snk"
fuzz_run assembly_fuzz "$seconds" "$build" "$seeds" 16384
