#!/usr/bin/env bash
# Builds the self-extracting stub's 7z decoder fuzz target with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs it for a given number of
# seconds (default 30), seeded with small archives 7zz makes with each method the
# build uses, with and without the password "pw". Exits non-zero on a finding.
# Usage: tests/kit/fuzz/run_fuzz.sh [seconds] [build folder]
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$(realpath -m "${2:-$root/build-fuzz}")"
source "$root/tests/fuzz_common.sh"

fuzz_build "$root" "$build" sevenzip_fuzz

seeds="$build/sevenzip-fuzz-seeds"
source="$build/sevenzip-fuzz-source"
rm -rf "$seeds" "$source"
mkdir -p "$seeds" "$source/folder/empty"
# A little text, some x86 code for the branch filters, an empty file.
for i in $(seq 1 40); do echo "line $i of the notes"; done >"$source/notes.txt"
head -c 6000 "$build/bin/sevenzip_fuzz" >"$source/folder/code.exe"
: >"$source/folder/empty.dat"
methods=(
  "-ms=off -mhc=off -m0=Copy"
  "-ms=off -mhc=off -m0=LZMA -m0d=15"
  "-ms=on -mhc=on -m0=BCJ -m1=LZMA -m1d=20"
  "-ms=on -mhc=on -m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0:1 -mb0s1:2 -mb0s2:3"
)
n=0
for m in "${methods[@]}"; do
  for password in "" "-ppw"; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    (cd "$source" && 7zz a -t7z -mmt=off -mf=off $m $password "$seeds/seed$n.7z" . >/dev/null)
  done
done
(cd "$source" && 7zz a -t7z -mf=off -mhe=on -ppw "$seeds/seed-hidden-header.7z" . >/dev/null)
# The configuration text as the build writes it in front of an archive.
{ printf ';!@Install@!UTF-8!\r\nRunProgram="setup.exe"\r\n;!@InstallEnd@!\r\n'; cat "$seeds/seed1.7z"; } \
  >"$seeds/seed-configuration"
# Inputs that once showed a fault run first, every time.
if [ -d "$root/tests/kit/fuzz/regressions" ]; then
  cp "$root/tests/kit/fuzz/regressions/"* "$seeds/"
fi

fuzz_run sevenzip_fuzz "$seconds" "$build" "$seeds" 65536
