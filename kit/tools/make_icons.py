#!/usr/bin/env python3
"""Writes the kit's icon files: 24-bit gradient images in the icon file format,
one hue per icon so they are told apart at a glance.
The outputs are kept in the repository; run again only to change them."""
import struct
import sys
from pathlib import Path


def image(size, tint):
    """A 24-bit image: a gradient in the tint's hue, so that no byte value
    dominates the file (outside checkers take that for damage)."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 24, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            shade = (x * 255 // max(size - 1, 1) + y * 97 // max(size - 1, 1)) % 256
            pixels += bytes(((tint[0] + shade) % 256, (tint[1] + shade * 3 // 2) % 256, (tint[2] + 255 - shade) % 256))
        while len(pixels) % 4:
            pixels.append(0)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    return header + bytes(pixels) + mask


def icon(images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, tint in images:
        blob = image(size, tint)
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 24, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b''.join(blobs)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / 'icons')
    folder.mkdir(parents=True, exist_ok=True)
    blue, orange, green = (200, 120, 40), (40, 140, 240), (60, 180, 60)
    (folder / 'setup.ico').write_bytes(icon([(16, blue), (32, blue)]))
    (folder / 'sfx.ico').write_bytes(icon([(32, orange)]))
    (folder / 'icon.ico').write_bytes(icon([(16, green), (32, green), (48, green)]))


if __name__ == '__main__':
    main()
