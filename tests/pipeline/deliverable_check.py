#!/usr/bin/python3
"""Facts about a setup executable that only a PE reader can give, one "key=value" line
each: where the image ends (what follows is appended data), and for an icon group,
whether its icons are the images of an icon file, in order."""
import struct
import sys

import pefile


def icon_file_images(path):
    data = open(path, 'rb').read()
    _, _, count = struct.unpack_from('<HHH', data, 0)
    images = []
    for i in range(count):
        size, offset = struct.unpack_from('<II', data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images


def group_images(pe, group_name):
    resources = {}
    group = None
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            lang = n.directory.entries[0]
            blob = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
            if t.id == 3:
                resources[n.id] = blob
            if t.id == 14 and n.name is not None and str(n.name) == group_name:
                group = blob
    if group is None:
        return None
    _, _, count = struct.unpack_from('<HHH', group, 0)
    ids = [struct.unpack_from('<H', group, 6 + 14 * i + 12)[0] for i in range(count)]
    return [resources.get(i) for i in ids]


def main(path, group_name=None, icon_path=None):
    pe = pefile.PE(path)
    print('overlay_start=%d' % (pe.get_overlay_data_start_offset() or len(pe.__data__)))
    if group_name:
        images = group_images(pe, group_name)
        print('icon_group_found=%d' % (images is not None))
        if images is not None and icon_path:
            print('icon_group_matches=%d' % (images == icon_file_images(icon_path)))


if __name__ == '__main__':
    main(*sys.argv[1:])
