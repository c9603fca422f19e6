#!/usr/bin/env bash
# Builds and runs the whole test suite: the parsers and readers once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threading code under
# ThreadSanitizer, a short fuzzing run, then every test of the normal build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

bash "$root/scripts/install-deps.sh"

# <build-dir> <cmake option> <kit ON|OFF> <ctest label regex> <target>...
sanitized_pass() {
  local dir="$1" option="$2" kit="$3" labels="$4"
  shift 4
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$option" -DZIV_KIT="$kit" -DZIV_BENCH=OFF >/dev/null
  echo "== $option: tests labelled $labels"
  cmake --build "$dir" -j"$jobs" --target "$@"
  (cd "$dir" && ctest -L "$labels" --output-on-failure -j"$jobs")
}

# Every reader of outside input (label "parser"), with the kit's stubs to read.
sanitized_pass "$root/build-asan" -DZIV_SANITIZE=ON ON parser tests_parser
# The build thread, the monitor and their hand-over.
TSAN_OPTIONS=halt_on_error=1 \
  sanitized_pass "$root/build-tsan" -DZIV_TSAN=ON ON 'pipeline|monitor' ziv_kit pipeline_tests monitor_tests

# Short fuzzing runs of the readers of outside input (libFuzzer + ASan): the PE reader and
# version-resource parser, the .NET assembly reader, project loading, the registry file, the self-extracting stub's
# 7z decoder, cabinet extraction with the cabinet writer's round trip, and the stored
# forms of installer string pools and tables.
bash "$root/tests/peres/fuzz/run_fuzz.sh" 30 "$root/build-fuzz"
bash "$root/tests/peres/fuzz/run_assembly_fuzz.sh" 30 "$root/build-fuzz"
bash "$root/tests/project/fuzz/run_fuzz.sh" 30 "$root/build-fuzz"
bash "$root/tests/platform/fuzz/run_fuzz.sh" 20 "$root/build-fuzz"
bash "$root/tests/kit/fuzz/run_fuzz.sh" 30 "$root/build-fuzz"
bash "$root/tests/cabinet/fuzz/run_fuzz.sh" 30 "$root/build-fuzz"
bash "$root/tests/msidbwrap/fuzz/run_fuzz.sh" 20 "$root/build-fuzz"

build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"
cd "$build"
ctest --output-on-failure -j"$jobs"
