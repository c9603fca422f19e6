#!/usr/bin/env bash
# Builds ziveredu and runs it on the sample project; the deliverable goes to build/demo-output/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

bash "$root/scripts/build.sh" "$build"
out="$build/demo-output"
mkdir -p "$out"
# The sample's payload pattern starts with #DEMOROOT#; name the sample's folder there.
"$build/bin/ziveredu" "$root/examples/demo/demo.mpr" "/o=$out" "DEMOROOT=$root/examples/demo/" "$@"
