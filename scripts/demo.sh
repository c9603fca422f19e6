#!/usr/bin/env bash
# Builds ziveredu with its program folder and runs it on the sample project; the
# deliverable goes to build/demo-output/. Extra arguments go to ziveredu (e.g. /b=0).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target ziveredu ziv_kit

out="$build/demo-output"
mkdir -p "$out"
# The sample's payload pattern starts with #DEMOROOT#; name the sample's folder there.
"$build/bin/ziveredu" "$root/examples/demo/demo.mpr" "/o=$out" "DEMOROOT=$root/examples/demo/" "$@"
