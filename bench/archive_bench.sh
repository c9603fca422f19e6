#!/usr/bin/env bash
# Times ArchiveCreate at level "3" on a generated 200 MB mixed folder against bare 7zz
# with the same switches, in one run. Takes several minutes; not part of the test suite.
# Usage: bench/archive_bench.sh [build-folder]   (default: build)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build}"
cmake -S "$repo" -B "$build" -DZIV_KIT=OFF >/dev/null
cmake --build "$build" -j2 --target bench_archive_create >/dev/null
"$build/bin/bench_archive_create" --benchmark_counters_tabular=true
