#!/usr/bin/env python3
"""Reads a paged archive (".rsl"), or the archive inside a self-displaying
program, with struct and zlib alone, and checks it whole: the magic and
version, the header's length and the three offsets, every page record
(inflated when compressed: an orientation byte, an enhanced metafile whose
own header gives its length, then link areas that end exactly at the
record's end), the group index decoded by the header's key types (10-byte
extended floats included), and the keyword index: words ascending by their
bytes, lower case and without accents, pages ascending, each once.

Usage: check_archive.py FILE [PAGE_FOLDER]
Prints a JSON summary; with PAGE_FOLDER, writes each page's metafile there
as "page<n>.emf". Exits 1 and says why when the archive is faulty."""
import json
import os
import struct
import sys
import zlib

MAGIC = b"Corvalen Leafcabinet"
MARKER = b"$$DataStart$$"
BODY_MINIMUM = 400000
EMR_HEADER, EMR_EOF = 1, 14


class Fault(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Fault(what)


def archive_bytes(data):
    """The archive itself: the file, or what follows the marker in a program."""
    if data.startswith(MAGIC):
        return data
    at = data.find(MARKER, BODY_MINIMUM)
    expect(at >= 0, "neither an archive nor a program holding one after byte %d" % BODY_MINIMUM)
    return data[at + len(MARKER):]


def text(data, at, end):
    stop = data.find(b"\0", at, end)
    expect(stop >= 0, "text at %d has no end" % at)
    return data[at:stop], stop + 1


def extended(raw):
    """An x87 80-bit extended real."""
    mantissa, exponent = struct.unpack("<QH", raw)
    sign = -1.0 if exponent & 0x8000 else 1.0
    exponent &= 0x7FFF
    if exponent == 0 and mantissa == 0:
        return 0.0 * sign
    expect(exponent != 0x7FFF, "a group key float is not finite")
    return sign * mantissa * 2.0 ** (exponent - 16383 - 63)


def check_emf(emf):
    expect(len(emf) >= 88, "page metafile shorter than its header")
    kind, size = struct.unpack_from("<II", emf, 0)
    expect(kind == EMR_HEADER and emf[40:44] == b" EMF", "page does not start with an EMF header")
    total, = struct.unpack_from("<I", emf, 48)
    expect(88 <= total <= len(emf), "EMF length %d outside its record" % total)
    at, last = 0, None
    while at < total:
        kind, size = struct.unpack_from("<II", emf, at)
        expect(size >= 8 and size % 4 == 0 and at + size <= total, "EMF record at %d" % at)
        at, last = at + size, kind
    expect(last == EMR_EOF, "EMF does not end with EMR_EOF")
    return total


def read_areas(record, at):
    areas = []
    while at < len(record):
        expect(at + 27 <= len(record), "link area cut short")
        rect = struct.unpack_from("<6iHB", record, at)
        at += 27
        font, at = text(record, at, len(record))
        line, at = text(record, at, len(record))
        link, at = text(record, at, len(record))
        areas.append({"rect": rect[:4], "font": font.decode(), "text": line.decode(), "link": link.decode()})
    return areas


def parse(data, page_folder=None):
    data = archive_bytes(data)
    expect(data[:20] == MAGIC and data[20] == 0, "bad magic")
    expect(data[21] == 4, "version %d, not 4" % data[21])
    header_length, pages_at, groups_at, words_at = struct.unpack_from("<Hiii", data, 22)
    expect(data[36:52] == bytes(16), "bytes 36 to 51 are not zero")
    expect(data[52] in (0, 1), "compress byte %d" % data[52])
    compressed = data[52] == 1
    expect(55 < header_length <= pages_at <= groups_at <= words_at <= len(data), "offsets out of order")
    title, at = text(data, 55, header_length)
    levels = data[at]
    expect(levels <= 10, "%d group levels" % levels)
    at += 1
    types = []
    for _ in range(levels):
        types.append(data[at])
        expect(data[at] <= 6, "key type %d" % data[at])
        _, at = text(data, at + 1, header_length)
        _, at = text(data, at, header_length)
    expect(at == header_length, "header length %d, contents end at %d" % (header_length, at))

    expect((groups_at - pages_at) % 4 == 0, "page table length")
    count = (groups_at - pages_at) // 4
    offsets = list(struct.unpack_from("<%di" % count, data, pages_at)) + [pages_at]
    expect(count == 0 or offsets[0] == header_length, "first record not right after the header")
    areas = []
    for n in range(count):
        expect(offsets[n] < offsets[n + 1], "page %d record order" % (n + 1))
        record = data[offsets[n]:offsets[n + 1]]
        if compressed:
            inflater = zlib.decompressobj()
            record = inflater.decompress(record)
            expect(inflater.eof and not inflater.unused_data, "page %d is not one zlib stream" % (n + 1))
        expect(record[0] in (0, 1), "page %d orientation byte" % (n + 1))
        emf_length = check_emf(record[1:])
        areas.append(read_areas(record, 1 + emf_length))
        if page_folder:
            with open(os.path.join(page_folder, "page%d.emf" % (n + 1)), "wb") as f:
                f.write(record[1:1 + emf_length])

    groups, at = [], groups_at
    while at < words_at:
        keys = []
        for kind in types:
            if kind == 1:
                keys.append(struct.unpack_from("<i", data, at)[0]); at += 4
            elif kind == 2:
                keys.append(extended(data[at:at + 10])); at += 10
            elif kind == 3:
                keys.append(struct.unpack_from("<d", data, at)[0]); at += 8
            elif kind == 4:
                expect(data[at] in (0, 1), "boolean key"); keys.append(bool(data[at])); at += 1
            else:
                raw, at = text(data, at, words_at); keys.append(raw.decode())
        expect(at + 4 <= words_at, "group entry cut short")
        page, = struct.unpack_from("<i", data, at)
        at += 4
        groups.append([keys, page])
    expect(at == words_at, "group index overruns the keyword index")
    expect(all(a[1] <= b[1] for a, b in zip(groups, groups[1:])), "group pages go back")

    words, at, previous = {}, words_at, None
    while at < len(data):
        raw, at = text(data, at, len(data))
        n, = struct.unpack_from("<H", data, at)
        pages = list(struct.unpack_from("<%di" % n, data, at + 2))
        at += 2 + 4 * n
        expect(previous is None or raw > previous, "words not ascending at %r" % raw)
        expect(b"a" <= raw[:1] <= b"z" and raw == raw.lower(), "word %r" % raw)
        expect(pages == sorted(set(pages)) and n > 0, "pages of %r" % raw)
        previous = raw
        words[raw.decode()] = pages
    return {"title": title.decode("utf-8", "replace"), "pages": count, "compressed": compressed,
            "levels": types, "groups": groups, "words": words, "areas": areas,
            "paper": data[53], "landscape": data[54]}


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        summary = parse(data, sys.argv[2] if len(sys.argv) > 2 else None)
    except (Fault, struct.error, zlib.error, IndexError, UnicodeDecodeError) as e:
        print("faulty archive %s: %s" % (sys.argv[1], e))
        return 1
    json.dump(summary, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
