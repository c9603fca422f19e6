#!/usr/bin/env bash
# Times the self-extracting stub under wine unpacking a 200 MB level-"3" archive
# (and running a setup stand-in that does nothing, then removing its folder) against
# `7zz x` of the same archive natively (and removing what it wrote). Several minutes;
# not part of the test suite.
# Usage: bench/sfx_unpack_bench.sh [build folder] [runs]   (default: build, 3)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build}"
runs="${2:-3}"
cmake -S "$repo" -B "$build" >/dev/null
cmake --build "$build" -j2 --target ziv_kit kit_setup_probe >/dev/null
stub="$build/bin/dependent.exe"
probe="$build/tests/kit/setup_probe.exe"

work="$(mktemp -d)"
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; chmod -R u+w "$work"; rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wine wineboot -i >/dev/null 2>&1

# A payload like a real setup's: text, incompressible media, x86 code, repetitive
# data and many small files, about 200 MB.
payload="$work/payload"
mkdir -p "$payload/docs" "$payload/media" "$payload/bin" "$payload/data" "$payload/small"
python3 - "$payload" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(20240501)
words = [b"install ", b"feature ", b"component ", b"registry ", b"shortcut ", b"folder ",
         b"value ", b"\r\n", b"condition ", b"property ", b"1.0.0 ", b"Program Files "]
for i in range(240):                      # 60 MB of text
    with open(f"{root}/docs/doc{i}.txt", "wb") as f:
        f.write(b"".join(rnd.choice(words) for _ in range(32000))[:256 * 1024])
for i in range(11):                       # 55 MB incompressible
    with open(f"{root}/media/clip{i}.bin", "wb") as f:
        f.write(os.urandom(5 << 20))
copied, i = 0, 0                          # 50 MB of machine code
programs = sorted(p for p in (os.path.join("/usr/bin", n) for n in os.listdir("/usr/bin"))
                  if os.path.isfile(p) and 16384 < os.path.getsize(p) < (4 << 20))
while copied < (50 << 20) and programs:
    src = programs[i % len(programs)]
    data = open(src, "rb").read()
    open(f"{root}/bin/{os.path.basename(src)}{i}.exe", "wb").write(data)
    copied += len(data); i += 1
with open(f"{root}/data/repeat.dat", "wb") as f:   # 30 MB repetitive
    f.write((b"ABCDEFGH" * 128 + bytes(range(256))) * (30 * 1024 * 1024 // 1280))
for i in range(2000):                     # 4 MB of small files
    open(f"{root}/small/f{i}.ini", "wb").write(os.urandom(1024) + b"x" * 1024)
PY
cp "$probe" "$payload/setup_probe.exe"
echo "payload: $(du -sm "$payload" | cut -f1) MB"

# The level-"3" switches as the archive library hands them to 7zz.
archive="$work/setup.7zip"
(cd "$payload" && 7zz a -t7z -mmt=off -ms=on -mhc=on -m0=BCJ -m1=LZMA -m1d=23 -m1mf=bt4 -m1fb=64 -mf=off \
  "$archive" . >/dev/null)
exe="$work/setup.exe"
{ cat "$stub"; printf ';!@Install@!UTF-8!\r\nRunProgram="setup_probe.exe"\r\n;!@InstallEnd@!\r\n'; cat "$archive"; } >"$exe"
echo "archive: $(($(stat -c %s "$archive") / 1048576)) MB, stub: $(stat -c %s "$stub") bytes"

marker="Z:$(echo "$work/marker.txt" | tr / '\\')"
# Wall time, and the processor time of the stub's own process (wineserver not counted),
# which says more on a machine busy with other work.
TIMEFORMAT="%R %U %S"
timed() { { time "$@" >/dev/null 2>&1; } 2>"$work/time"; }
for run in $(seq 1 "$runs"); do
  timed wine "$exe" -s "$marker" 0 readme.txt || { echo "the stub failed" >&2; exit 1; }
  read -r wall user system <"$work/time"
  timed sh -c "7zz x -y -o'$work/native' '$archive' && chmod -R u+w '$work/native' && rm -rf '$work/native'"
  read -r nwall nuser nsystem <"$work/time"
  python3 -c "
w, n = $wall, $nwall
wc, nc = $user + $system, $nuser + $nsystem
print(f'run $run: stub under wine {w:.2f} s ({wc:.2f} s cpu), 7zz x natively {n:.2f} s ({nc:.2f} s cpu), '
      f'ratio {w / n:.2f} (cpu {wc / nc:.2f})')"
done
