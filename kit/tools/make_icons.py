#!/usr/bin/env python3
"""Writes the kit's icon files: plain 32-bit images in the icon file format, each
image a filled square with a border so the icons are told apart at a glance.
The outputs are kept in the repository; run again only to change them."""
import struct
import sys
from pathlib import Path


def image(size, fill, border):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            edge = x in (0, size - 1) or y in (0, size - 1)
            b, g, r = border if edge else fill
            pixels += bytes((b, g, r, 255))
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    return header + bytes(pixels) + mask


def icon(images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, fill, border in images:
        blob = image(size, fill, border)
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b''.join(blobs)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / 'icons')
    folder.mkdir(parents=True, exist_ok=True)
    blue, navy, orange, brown = (200, 120, 40), (90, 40, 10), (40, 140, 240), (10, 60, 120)
    green, dark = (60, 180, 60), (20, 70, 20)
    (folder / 'setup.ico').write_bytes(icon([(16, blue, navy), (32, blue, navy)]))
    (folder / 'sfx.ico').write_bytes(icon([(32, orange, brown)]))
    (folder / 'icon.ico').write_bytes(icon([(16, green, dark), (32, green, dark), (48, green, dark)]))


if __name__ == '__main__':
    main()
