#!/usr/bin/env python3
"""Compiles the Unicode Character Database's names (UnicodeData.txt) into the
compact form that controller/names/unicode_names.cpp reads, as a C++ source.

The form, all numbers little-endian:
  "KLN1"
  u32 word count, then each word: a length byte and its letters
      (the words of every name, most frequent first)
  u32 name count, then for each named code point in ascending order:
      varint (the code point minus the previous one), a byte n, n varints
      (word numbers; the name is the words joined by spaces)
  u32 range count, then for each: u32 first, u32 last, a length byte and a
      prefix: the range's names are the prefix and the code point in hex
Hangul syllables are named by the standard's algorithm in the reader.
Controls take their Unicode 1.0 name where they have one.
"""
import collections
import struct
import sys

RANGE_PREFIXES = {
    "CJK Ideograph": "CJK UNIFIED IDEOGRAPH-",
    "Tangut Ideograph": "TANGUT IDEOGRAPH-",
}


def varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def read(path):
    names, ranges, first = [], [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp, name = int(fields[0], 16), fields[1]
            if name.startswith("<") and name.endswith(", First>"):
                first = (cp, name[1:-len(", First>")])
                continue
            if name.startswith("<") and name.endswith(", Last>"):
                kind = first[1]
                for known, prefix in RANGE_PREFIXES.items():
                    if kind.startswith(known):
                        ranges.append((first[0], cp, prefix))
                first = None
                continue
            if name == "<control>":
                name = fields[10]
            if name and not name.startswith("<"):
                names.append((cp, name.split(" ")))
    return names, ranges


def compile_names(names, ranges):
    counts = collections.Counter(w for _, words in names for w in words)
    order = [w for w, _ in sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))]
    number = {w: i for i, w in enumerate(order)}
    out = bytearray(b"KLN1")
    out += struct.pack("<I", len(order))
    for w in order:
        data = w.encode("ascii")
        assert len(data) < 256
        out += bytes([len(data)]) + data
    out += struct.pack("<I", len(names))
    previous = 0
    for cp, words in names:
        out += varint(cp - previous) + bytes([len(words)])
        for w in words:
            out += varint(number[w])
        previous = cp
    out += struct.pack("<I", len(ranges))
    for first, last, prefix in ranges:
        out += struct.pack("<II", first, last) + bytes([len(prefix)]) + prefix.encode("ascii")
    return bytes(out)


def main():
    source, target = sys.argv[1], sys.argv[2]
    names, ranges = read(source)
    data = compile_names(names, ranges)
    with open(target, "w", encoding="ascii") as f:
        f.write("// Made by controller/names/make_names.py from %s: do not edit.\n" % source.split("/")[-1])
        f.write('#include "controller/names/unicode_names_data.h"\n\nnamespace klctl {\n\n')
        f.write("extern const unsigned char kUnicodeNamesData[] =\n")
        for at in range(0, len(data), 64):
            chunk = data[at:at + 64]
            f.write('    "' + "".join("\\%03o" % b for b in chunk) + '"\n')
        f.write(";\nextern const std::size_t kUnicodeNamesSize = %d;\n\n}  // namespace klctl\n" % len(data))
    print("%d names, %d ranges, %d bytes" % (len(names), len(ranges), len(data)))


if __name__ == "__main__":
    main()
