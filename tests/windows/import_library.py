#!/usr/bin/env python3
"""Tells which format an import library is in and what it imports.

    import_library.py LIBRARY microsoft|gnu

An import library in Microsoft's short import format, as their tools and
llvm-dlltool write it, holds one import object a symbol: a small header
(signatures 0 and 0xFFFF), the symbol and the DLL's name. GNU dlltool
writes whole COFF objects for the symbols too; both keep the import
descriptors as COFF objects. Fails unless LIBRARY is in the format named;
for the short format it prints each symbol with the DLL and how the linker
turns the symbol into the name imported.
"""
import struct
import sys

NAME_TYPES = {0: "ordinal", 1: "as is", 2: "no prefix", 3: "undecorated"}


def members(data):
    if data[:8] != b"!<arch>\n":
        raise SystemExit("not an archive")
    position = 8
    while position + 60 <= len(data):
        header = data[position:position + 60]
        size = int(header[48:58])
        name = header[:16].rstrip()
        yield name, data[position + 60:position + 60 + size]
        position += 60 + size + (size & 1)


def main():
    path, wanted = sys.argv[1], sys.argv[2]
    data = open(path, "rb").read()
    short = []
    objects = 0
    for name, body in members(data):
        if name in (b"/", b"//"):  # symbol and name tables
            continue
        signature1, signature2 = struct.unpack_from("<HH", body)
        if signature1 == 0 and signature2 == 0xFFFF:
            kind = struct.unpack_from("<H", body, 18)[0]
            symbol, dll = body[20:].split(b"\0")[:2]
            short.append((symbol.decode(), dll.decode(), NAME_TYPES.get((kind >> 2) & 7, "?")))
        else:
            objects += 1
    found = "microsoft" if short else "gnu"
    for symbol, dll, name_type in short:
        print(f"{symbol} from {dll}, name {name_type}")
    print(f"{path}: {len(short)} import objects, {objects} COFF objects: {found} format")
    if found != wanted:
        raise SystemExit(f"{path}: wanted the {wanted} format")


if __name__ == "__main__":
    main()
