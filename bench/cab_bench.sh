#!/usr/bin/env bash
# Cabinet creation and extraction on a 100 MB payload of program files and text taken
# from this machine, in one run: zivcab MSZIP against gcab -z, zivcab LZX (window 21),
# and extraction of both by zivcab against cabextract. Prints seconds (wall and user
# CPU), sizes and throughput. Not part of the test suite.
# Usage: bench/cab_bench.sh [build-folder] [payload-megabytes]   (default: build, 100)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$repo/build}")"
megabytes="${2:-100}"
cmake -S "$repo" -B "$build" -DZIV_KIT=OFF >/dev/null
cmake --build "$build" -j2 --target zivcab >/dev/null
zivcab="$build/bin/zivcab"

work="$(mktemp -d /tmp/ziv-cab-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
payload="$work/payload"
mkdir -p "$payload/bin" "$payload/text"

# Half program files, half text, in sorted order so every run takes the same files.
fill() {  # <target folder> <bytes> <find arguments...>
  local target="$1" budget="$2" total=0 size n=0
  shift 2
  while IFS= read -r -d '' file; do
    size=$(stat -c %s "$file")
    [ "$size" -gt 0 ] && [ "$size" -lt 20000000 ] || continue
    n=$((n + 1))
    cp "$file" "$target/$n-$(basename "$file")"
    total=$((total + size))
    [ "$total" -lt "$budget" ] || break
  done < <(find "$@" -type f -print0 2>/dev/null | sort -z)
}
half=$((megabytes * 1024 * 1024 / 2))
fill "$payload/bin" "$half" /usr/bin /usr/lib/x86_64-linux-gnu -name '*' -perm -u+x
fill "$payload/text" "$half" /usr/share/doc /usr/include /usr/share/common-licenses \
  -not -name '*.gz'
payload_bytes=$(du -sb "$payload" | cut -f1)
files=$(find "$payload" -type f | wc -l)
echo "payload: $payload_bytes bytes in $files files"

timed() {  # <label> <command...>: prints "label wall user"
  local label="$1"
  shift
  /usr/bin/time -o "$work/time" -f "%e %U" "$@" >/dev/null 2>&1
  echo "$label $(tail -1 "$work/time")"
}
mbps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", (s > 0 ? b / 1048576 / s : 0) }'; }

cd "$payload"
rows=()
add_row() {  # <label> <wall> <user> <size or ->
  rows+=("$(printf '%-28s %8s %8s %12s %9s' "$1" "$2" "$3" "$4" "$(mbps "$payload_bytes" "$2")")")
}
read -r _ w u < <(timed gcab gcab -c -z "$work/gcab.cab" $(find . -type f | sort))
add_row "create MSZIP (gcab -z)" "$w" "$u" "$(stat -c %s "$work/gcab.cab")"
read -r _ w u < <(timed mszip "$zivcab" c -m mszip -r -P "$work/mszip.cab" "$payload")
add_row "create MSZIP (zivcab)" "$w" "$u" "$(stat -c %s "$work/mszip.cab")"
read -r _ w u < <(timed lzx "$zivcab" c -m lzx:21 -r -P "$work/lzx.cab" "$payload")
add_row "create LZX 21 (zivcab)" "$w" "$u" "$(stat -c %s "$work/lzx.cab")"
for kind in mszip lzx; do
  read -r _ w u < <(timed ce cabextract -q -d "$work/ce-$kind" "$work/$kind.cab")
  add_row "extract $kind (cabextract)" "$w" "$u" -
  read -r _ w u < <(timed zx "$zivcab" x "$work/$kind.cab" "$work/zx-$kind")
  add_row "extract $kind (zivcab)" "$w" "$u" -
  diff -r "$payload" "$work/zx-$kind" >/dev/null || { echo "zivcab extracted $kind wrongly" >&2; exit 1; }
  diff -r "$payload" "$work/ce-$kind" >/dev/null || { echo "cabextract read $kind wrongly" >&2; exit 1; }
done
printf '%-28s %8s %8s %12s %9s\n' "operation" "wall s" "user s" "bytes" "MB/s"
printf '%s\n' "${rows[@]}"
