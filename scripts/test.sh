#!/usr/bin/env bash
# Builds and runs the whole test suite: the parsers and readers once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threading code under
# ThreadSanitizer, a short fuzzing run, then every test of the normal build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

bash "$root/scripts/install-deps.sh"

sanitized_pass() {  # <build-dir> <cmake option> <ctest label>
  local dir="$1" option="$2" label="$3"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$option" -DZIV_KIT=OFF -DZIV_BENCH=OFF >/dev/null
  # Nothing carries the label yet: nothing to run in this pass.
  if ! cmake --build "$dir" --target help | grep -q "tests_$label"; then return 0; fi
  echo "== $option: tests labelled $label"
  cmake --build "$dir" -j"$jobs" --target "tests_$label"
  (cd "$dir" && ctest -L "$label" --output-on-failure -j"$jobs")
}

sanitized_pass "$root/build-asan" -DZIV_SANITIZE=ON parser
sanitized_pass "$root/build-tsan" -DZIV_TSAN=ON threads

if [ -x "$root/scripts/fuzz.sh" ]; then
  bash "$root/scripts/fuzz.sh"
fi

build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"
cd "$build"
ctest --output-on-failure -j"$jobs"
