#!/usr/bin/env bash
# Builds ziveredu with its program folder and runs it on the sample project; the
# deliverable goes to build/demo-output/. Extra arguments go to ziveredu (e.g. /b=0).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target ziveredu ziv_kit ziv_build_note_plugin

# The sample registers its command plug-in in a registry file of its own, so the user's
# registry file is never touched; ziveredu reads the file that ZIVEREDU_REGISTRY names.
registry="$build/demo-registry.reg"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins\\Build Note]\r\n@="%s"\r\n"Action"="Write Build Note"\r\n"Script"=""\r\n"Execute"=""\r\n' \
  "$build/examples/plugin/build_note.so" > "$registry"

out="$build/demo-output"
mkdir -p "$out"
# The sample's payload pattern starts with #DEMOROOT#; name the sample's folder there.
ZIVEREDU_REGISTRY="$registry" "$build/bin/ziveredu" "$root/examples/demo/demo.mpr" "/o=$out" "DEMOROOT=$root/examples/demo/" "$@"
