#!/usr/bin/env bash
# Times a whole single-file build (level "3") of the sample project over a generated
# 200 MB mixed payload against bare 7zz with the same switches on the same folder, in one
# run, and prints the ratio. Takes minutes; not part of the test suite.
# Usage: bench/single_file_build_bench.sh [build-folder]   (default: build)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target ziveredu ziv_kit >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/ziv-build-bench-XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
project="$work/project/"
mkdir -p "$project"
cp "$repo/examples/demo/demo.vel" "$project"
# The sample's project file at level "3" (its seventh line).
sed '7s/.*/3\r/' "$repo/examples/demo/demo.mpr" >"$project/demo.mpr"

# A payload like a real setup's: text, incompressible media, executables, repetitive
# tables and many small files, 200 MB in all.
/usr/bin/python3 - "$project/files" <<'PY'
import os, random, shutil, sys
root = sys.argv[1]
rnd = random.Random(20240501)
MiB = 1 << 20
def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
words = [b'install ', b'feature ', b'component ', b'registry ', b'shortcut ', b'folder ',
         b'value ', b'\r\n', b'condition ', b'property ', b'1.0.0 ', b'Program Files ']
for i in range(60 * 4):
    text = b''.join(rnd.choice(words) for _ in range(30000))[:256 * 1024]
    write(f'{root}/docs/part{i // 40}/doc{i}.txt', text)
for i in range(11):
    write(f'{root}/media/clip{i}.bin', rnd.randbytes(5 * MiB))
copied = 0
programs = sorted(p for p in (os.path.join('/usr/bin', n) for n in os.listdir('/usr/bin'))
                  if os.path.isfile(p) and 16 * 1024 < os.path.getsize(p) < 4 * MiB)
i = 0
while programs and copied + os.path.getsize(programs[i % len(programs)]) <= 50 * MiB:
    source = programs[i % len(programs)]
    target = f'{root}/bin/{os.path.basename(source)}{i}.exe'
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(source, target)
    copied += os.path.getsize(target)
    i += 1
for i in range(10):
    write(f'{root}/data/table{i}.dat', bytes(((j // 4096 + i) % 7) for j in range(3 * MiB)))
for i in range(2000):
    write(f'{root}/small/s{i % 20}/f{i}.ini', bytes(rnd.randrange(97, 123) for _ in range(2048)))
PY
echo "payload: $(du -sm "$project/files" | cut -f1) MB"

program="$build/bin/ziveredu"

# The folder the single-file build compresses: a debug build leaves it as it is.
sed -i '26s/.*/TRUE\r/' "$project/demo.mpr"
"$program" "$project/demo.mpr" "/o=$work/reference" /b=1 "DEMOROOT=$project" >/dev/null
sed -i '26s/.*/FALSE\r/' "$project/demo.mpr"
reference="$work/reference/Release/Single"

# Wall time, and processor time of the process and its children (user + system), which
# stays meaningful on a machine busy with other work.
TIMEFORMAT='%R %U %S'
build_times=$( { time "$program" "$project/demo.mpr" "/o=$work/out" /b=1 "DEMOROOT=$project" \
  >"$work/build.log"; } 2>&1 )
tail -1 "$work/build.log"
bare_times=$( { time (cd "$reference" && 7zz a -t7z -y -mmt=off -ms=on -mhc=on -m0=BCJ -m1=LZMA \
  -m1d=23 -m1mf=bt4 -m1fb=64 "$work/bare.7z" -- * >/dev/null); } 2>&1 )

read -r build_wall build_user build_system <<<"$build_times"
read -r bare_wall bare_user bare_system <<<"$bare_times"
build_cpu=$(echo "$build_user + $build_system" | bc -l)
bare_cpu=$(echo "$bare_user + $bare_system" | bc -l)
printf 'whole single-file build: %.1f s wall, %.1f s processor\n' "$build_wall" "$build_cpu"
printf 'bare 7zz a:              %.1f s wall, %.1f s processor\n' "$bare_wall" "$bare_cpu"
printf 'ratio:                   %.3f wall, %.3f processor\n' \
  "$(echo "$build_wall / $bare_wall" | bc -l)" "$(echo "$build_cpu / $bare_cpu" | bc -l)"
printf 'sizes: %s bytes (setup), %s bytes (bare archive)\n' \
  "$(stat -c %s "$work/out/Release/Single/demo.exe")" "$(stat -c %s "$work/bare.7z")"
