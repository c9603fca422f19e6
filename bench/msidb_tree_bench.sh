#!/usr/bin/env bash
# Times the uncompressed database build of 30,000 / 100,000 / 300,000 small files
# (1,000 / 3,300 / 10,000 folders of 30 files, 100 to 4,000 bytes) against rm -rf + cp -r
# of the same tree, each as a whole process under /usr/bin/time -v, RUNS runs each. Prints
# the least wall and user CPU times and the largest peak memory of both, and the ratios.
# On a file system mounted with "discard" the removals dominate the wall times of both.
#   bench/msidb_tree_bench.sh [build dir] [sizes in folders...]
# Needs the target bench_msidb_treebuild. Each size's trees are removed before the next.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-rel}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 3300 10000)
runs="${RUNS:-3}"
program="$build/bin/bench_msidb_treebuild"
[ -x "$program" ] || { echo "missing $program (cmake --build $build --target bench_msidb_treebuild)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/ziv-tree-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The binaries the build embeds from the program folder.
mkdir -p "$work/program/interop"
for name in actex.dll interop/actad.dll interop/actadv.dll; do
  head -c 16384 /dev/zero | tr '\0' M > "$work/program/$name"
done

# Runs a command under /usr/bin/time -v; prints "wall user peak_kib".
measure() {
  local log="$work/time.log"
  /usr/bin/time -v -o "$log" "$@" >/dev/null
  awk -F': ' '
    /User time/ {user=$2}
    /Elapsed \(wall clock\)/ {n=split($2,p,":"); wall=0; for(i=1;i<=n;i++) wall=wall*60+p[i]}
    /Maximum resident/ {peak=$2}
    END {printf "%.2f %.2f %d\n", wall, user, peak}' "$log"
}

# Of $runs runs: the least wall time, the least user CPU time (each run's own; the machine's
# other work only ever adds to them) and the largest peak memory.
best_of() {
  local wall="" user="" peak=0 w u p
  for ((r = 0; r < runs; r++)); do
    sync
    read -r w u p < <(measure "$@")
    if [ -z "$wall" ] || awk -v a="$w" -v b="$wall" 'BEGIN{exit !(a<b)}'; then wall="$w"; fi
    if [ -z "$user" ] || awk -v a="$u" -v b="$user" 'BEGIN{exit !(a<b)}'; then user="$u"; fi
    if [ "$p" -gt "$peak" ]; then peak="$p"; fi
  done
  echo "$wall $user $peak"
}

printf '%8s %8s | %9s %8s %9s | %9s %8s %9s | %6s %9s %9s\n' files folders build_s user_s peak_MiB \
  rmcp_s user_s peak_MiB ratio us/file KiB/file
for folders in "${sizes[@]}"; do
  tree="$work/tree"
  python3 - "$tree" "$folders" <<'PY'
import os, sys
tree, folders = sys.argv[1], int(sys.argv[2])
for f in range(folders):
    folder = os.path.join(tree, "top%d" % (f // 100), "folder%d" % (f % 100))
    os.makedirs(folder)
    top, sub = f // 100, f % 100
    for i in range(30):
        size = 100 + (top * 7919 + sub * 104729 + i * 1299709) % 3900
        with open(os.path.join(folder, "file%d.dat" % i), "wb") as out:
            out.write(bytes([97 + i % 26]) * size)
PY
  files=$((folders * 30))
  out="$work/out"
  copy="$work/copy"
  # Both timed commands replace what an earlier run left: a build its earlier output,
  # the copy its earlier copy.
  mkdir -p "$out"
  "$program" "$tree" "$out" "$work/program"
  cp -r "$tree" "$copy"
  read -r bwall buser bpeak < <(best_of sh -c 'rm -rf "$1" && mkdir "$1" && exec "$2" "$3" "$1" "$4"' sh \
    "$out" "$program" "$tree" "$work/program")
  read -r cwall cuser cpeak < <(best_of sh -c 'rm -rf "$1" && cp -r "$2" "$1"' sh "$copy" "$tree")
  awk -v f="$files" -v d="$folders" -v bw="$bwall" -v bu="$buser" -v bp="$bpeak" \
      -v cw="$cwall" -v cu="$cuser" -v cp="$cpeak" 'BEGIN {
    printf "%8d %8d | %9.2f %8.2f %9.1f | %9.2f %8.2f %9.1f | %6.2f %9.2f %9.3f\n",
      f, d, bw, bu, bp/1024, cw, cu, cp/1024, bw/cw, bu*1e6/f, bp/f }'
  rm -rf "$tree" "$out" "$copy"
done
