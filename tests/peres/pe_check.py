#!/usr/bin/python3
"""Describes a PE file as python3-pefile reads it, one "key=value" line per fact,
so the resource updater's results are checked by a reader that is not ours."""
import sys

import pefile


def name_of(entry):
    return str(entry.name) if entry.name is not None else str(entry.id)


def main(path):
    pe = pefile.PE(path)
    out = []
    for w in pe.get_warnings():
        out.append(('warning', w.replace('\n', ' ')))
    out.append(('checksum_ok', int(pe.verify_checksum())))
    out.append(('checksum', '0x%x' % pe.OPTIONAL_HEADER.CheckSum))
    out.append(('characteristics', '0x%x' % pe.FILE_HEADER.Characteristics))
    out.append(('size_of_image', '0x%x' % pe.OPTIONAL_HEADER.SizeOfImage))
    out.append(('size_of_initialized_data', '0x%x' % pe.OPTIONAL_HEADER.SizeOfInitializedData))
    out.append(('image_base', '0x%x' % pe.OPTIONAL_HEADER.ImageBase))
    dirs = pe.OPTIONAL_HEADER.DATA_DIRECTORY
    out.append(('resource_dir', '0x%x,0x%x' % (dirs[2].VirtualAddress, dirs[2].Size)))
    out.append(('reloc_dir', '0x%x,0x%x' % (dirs[5].VirtualAddress, dirs[5].Size)))
    for s in pe.sections:
        out.append(('section', '%s,0x%x,0x%x,0x%x,0x%x' % (
            s.Name.rstrip(b'\0').decode('latin-1'), s.VirtualAddress, s.Misc_VirtualSize,
            s.SizeOfRawData, s.PointerToRawData)))
    # Every image the loader would map: each section's raw data lies in the file.
    mapped_ok = all(s.PointerToRawData + s.SizeOfRawData <= len(pe.__data__) for s in pe.sections)
    out.append(('raw_data_in_file', int(mapped_ok)))
    if hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE'):
        for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for n in t.directory.entries:
                for lang in n.directory.entries:
                    out.append(('resource', '%s,%s,%d,%d' % (name_of(t), name_of(n), lang.id, lang.data.struct.Size)))
                if t.id == 6 and getattr(n.directory, 'strings', None):
                    for sid, text in sorted(n.directory.strings.items()):
                        out.append(('string_%d' % sid, text))
    if hasattr(pe, 'VS_FIXEDFILEINFO'):
        f = pe.VS_FIXEDFILEINFO[0]
        out.append(('file_version', '%d.%d.%d.%d' % (f.FileVersionMS >> 16, f.FileVersionMS & 0xFFFF,
                                                     f.FileVersionLS >> 16, f.FileVersionLS & 0xFFFF)))
        out.append(('product_version', '%d.%d.%d.%d' % (f.ProductVersionMS >> 16, f.ProductVersionMS & 0xFFFF,
                                                        f.ProductVersionLS >> 16, f.ProductVersionLS & 0xFFFF)))
    for info in getattr(pe, 'FileInfo', []) or []:
        for fi in info:
            if getattr(fi, 'Key', None) == b'StringFileInfo':
                for table in fi.StringTable:
                    for k, v in table.entries.items():
                        out.append(('version_%s_%s' % (table.LangID.decode(), k.decode()), v.decode('utf-8')))
            if getattr(fi, 'Key', None) == b'VarFileInfo':
                for var in getattr(fi, 'Var', []):
                    translation = var.entry.get(b'Translation') if hasattr(var, 'entry') else None
                    if translation:
                        out.append(('first_translation_language', int(translation.split()[0], 16)))
    if pe.has_relocs():
        out.append(('relocation_blocks', len(pe.DIRECTORY_ENTRY_BASERELOC)))
    sys.stdout.buffer.write(''.join('%s=%s\n' % (k, v) for k, v in out).encode('utf-8'))


if __name__ == '__main__':
    main(sys.argv[1])
