#!/usr/bin/env python3
"""Writes the committed seed corpora of the fuzz targets (corpus/<target>/).

Each seed is a small, readable case in the target's input format (see the
comment at the top of each fuzz_<target>.cpp): real gestures, macros with
waits, commands, cancels, and blocks that hold nothing sensible. Run it again
after changing a format; the fuzzer starts from these and mutates them.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
BLOCK = 11520


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(bytes(data))


# ---- lookup: options, x, y, fill, text ----
def lookup(name, text, x, y, reversed_=False, ignore_case=False, fill=0):
    opts = (1 if reversed_ else 0) | (2 if ignore_case else 0)
    write("lookup", name, bytes([opts, x, y, fill]) + text)


lookup("entries", b"abXcdY", ord("a"), ord("b"))
lookup("reversed-not-tried", b"baZab", ord("a"), ord("b"), reversed_=True)
lookup("case-order", b"aB1AB2", ord("A"), ord("b"), ignore_case=True)
lookup("both-options", b"ab2Ba1", ord("a"), ord("B"), True, True)
lookup("second-zero", b"a12", ord("a"), 0)
lookup("no-nul", b"e'\xe9a`\xe0" * 170 + b"zq", ord("z"), ord("q"), fill=ord("x"))
lookup("high-letters", b"\xc0\xe0\xc1" * 10, 0xE0, 0xC0, True, True, fill=0xC0)


# ---- hook ----
def us_key_table():
    t = bytearray(512)
    for c in range(ord("a"), ord("z") + 1):
        t[c - 32] = c            # vk 'A'..'Z' types a..z
        t[256 + c - 32] = c - 32  # with Shift, A..Z
    for c in range(ord("0"), ord("9") + 1):
        t[c] = c
    t[0x20] = ord(" ")
    t[0xDE] = ord("'")
    t[256 + 0xDE] = ord('"')
    t[0xC0] = ord("`")
    return t


def block(table=b"e'\xe9a`\xe0o\"\xf6", macros=(), options=(0, 0, 0), beep=0, decimal=(0, 0),
          notify=0x2002, count=None):
    b = bytearray(BLOCK)
    b[0], b[2] = decimal[1], decimal[0]
    b[3], b[4], b[12] = options
    struct.pack_into("<I", b, 8, beep)
    struct.pack_into("<I", b, 20, notify)
    b[24:24 + 512] = us_key_table()
    b[664:664 + len(table)] = table
    struct.pack_into("<i", b, 1688, len(macros) if count is None else count)
    for i, (key, text) in enumerate(macros):
        o = 1692 + 131 * i
        b[o:o + 2] = key
        b[o + 3] = len(text)
        b[o + 4:o + 4 + len(text)] = text
    return b


CTRL_DOWN, CTRL_UP = [0x08], [0x18]
SHIFT_DOWN, SHIFT_UP = [0x0C], [0x1C]


def down(vk):
    return [0x00, vk]


def up(vk):
    return [0x10, vk]


def tap(vk):
    return down(vk) + up(vk)


def queued(event):
    return [event[0] | 0x40] + event[1:]


def gesture(a, b):
    return CTRL_DOWN + CTRL_UP + tap(a) + tap(b)


def hook(name, events, blk, compat=0, step=50, modes=1, fill=0):
    header = struct.pack("<HBiBB", len(events), fill, compat, step, modes)
    write("hook", name, header + bytes(events) + bytes(blk))


MACROS = [
    (b"xy", b"hello"),
    (b"pq", bytes([1, 2, ord("a"), 2, 0x0D, 1, 3, ord("b")])),
    (b"ab", bytes([ord("A"), 1, 0, 1, 5, ord("B"), 2])),
    (b"zz", bytes([2, ord("Q"), 2, 0x11, 2, ord("Z"), 2, ord("Z"), 1, 5])),
    (b"xx", bytes([2, ord("Q"), 2, 0x11, 2, ord("X"), 2, ord("X")])),
    (b"ww", bytes([2, ord("Q"), 2, 0x11, 2, ord("X"), 2, ord("X"), 1, 5])),
]
QUOTE = 0xDE
hook("char", gesture(ord("E"), QUOTE) + gesture(ord("O"), QUOTE), block())
hook("shifted", CTRL_DOWN + SHIFT_DOWN + SHIFT_UP + CTRL_UP + SHIFT_DOWN + tap(QUOTE) + SHIFT_UP + tap(ord("O")),
     block(options=(1, 1, 0)))
hook("macro", gesture(ord("X"), ord("Y")) + gesture(ord("Y"), ord("X")), block(macros=MACROS, options=(1, 1, 1)))
hook("macro-waits", gesture(ord("P"), ord("Q")) + queued(down(ord("K"))) + queued(up(ord("K"))) +
     gesture(ord("A"), ord("B")), block(macros=MACROS), step=3)
hook("commands", gesture(ord("D"), ord("D")) + gesture(ord("H"), ord("H")) + gesture(ord("I"), ord("I")) +
     gesture(ord("M"), ord("M")) + tap(0x6E), block(decimal=(0, ord(","))), compat=3)
hook("cancel", CTRL_DOWN + CTRL_UP + tap(0x20) + CTRL_DOWN + CTRL_UP + tap(ord("A")) + tap(0x1B) +
     CTRL_DOWN + CTRL_UP + down(0x20) + up(0x20) + [0x01, 0x41] + [0x11, 0x41], block(beep=3))
hook("repeats", CTRL_DOWN + [0x38] + CTRL_DOWN + CTRL_UP + down(ord("A")) + [0x30, ord("A")] + up(ord("A")),
     block())
hook("decimal", tap(0x6E) + gesture(0x6E, 0x6E) + tap(0x6E), block(decimal=(1, ord("."))), compat=1)
hook("quit", gesture(ord("P"), ord("Q")) + [0xC3, 0x03] + CTRL_DOWN + gesture(ord("X"), ord("Y")),
     block(macros=MACROS))
hook("raw-values", [0x26, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0, 0, 0, 0x80, 0, 0, 0] +
     CTRL_DOWN + CTRL_UP + [0x04, 0x41, 0, 1, 0] + [0x22, 0x00, 0x00, 0x00, 0x80, 0x41, 0x41, 0, 0, 0],
     block())
garbage = bytes((i * 37 + 11) % 255 + 1 for i in range(BLOCK))  # no NUL anywhere
hook("garbage-block", gesture(ord("X"), ord("Y")) + gesture(0x60, 0x6F) + gesture(0xFF, 0x41), garbage)
hook("rewrites", gesture(ord("X"), ord("Y")) + [0x80 | 0x08, 0x98, 0x06, 0x7F] + CTRL_UP + tap(ord("P")) +
     [0xC0, 0x02, 0x9F, 0x06, 0xFF, ord("Q")] + up(ord("Q")), block(macros=MACROS, count=75))
hook("posted-keys", gesture(ord("P"), ord("Q")) + gesture(ord("A"), ord("B")), block(macros=MACROS), step=0, modes=5)
hook("self-typing-macro", gesture(ord("Z"), ord("Z")), block(macros=MACROS), step=0, modes=5)
hook("self-typing-in-a-wait", gesture(ord("W"), ord("W")), block(macros=MACROS), step=0, modes=5)
# A macro that presses the keys of its own gesture without a pause, key
# presses between texts, and keys with the library's own flags (no scan code)
# inside a sequence, one of them with code 3.
OWN_GESTURE = [(b"xy", bytes([2, 81, 2, 17, 2, 88, 2, 89])), (b"on", b"one\x02\x0dtwo\x02\x09!")]
hook("own-gesture-no-pause", gesture(ord("X"), ord("Y")) + gesture(ord("O"), ord("N")), block(macros=OWN_GESTURE),
     step=0, modes=5)
hook("posted-flags-in-a-sequence", CTRL_DOWN + CTRL_UP + [0x21, ord("A"), 1, 0, 0, 0] + [0x20, ord("A"), 1, 0, 0, 0] +
     tap(ord("O")) + [0x20, ord("N"), 1, 0, 0, 0x80] + tap(ord("N")), block(macros=OWN_GESTURE))
# A program the hook loaded the library into (modes bit 3: no hook handle),
# where the hook procedure answers ordinary keys itself: ordinary keys, the
# decimal key replaced, Shift, a key code above 0xFF, a gesture and a
# command, and the same where the controlling program types (value 4).
HOOKED = tap(ord("A")) + tap(0x20) + tap(0x6E) + SHIFT_DOWN + tap(ord("B")) + SHIFT_UP + \
    [0x04, 0x41, 0x01, 0x00, 0x00] + gesture(ord("E"), QUOTE) + gesture(ord("D"), ord("D")) + tap(0x6E)
hook("hooked-program", HOOKED, block(decimal=(1, ord(","))), modes=9)
hook("hooked-program-controller-types", HOOKED, block(decimal=(1, ord(","))), compat=4, modes=9)


# ---- exports ----
def exports(name, calls, blk=b"", compat=0, path=b"C:\\APPS\\WRITER.EXE", fill=0):
    header = struct.pack("<HBiH", len(calls), fill, compat, len(path)) + path
    write("exports", name, header + bytes(calls) + bytes(blk))


def lp(s):
    return [len(s)] + list(s)


exports("configure", [0, 12] + list(b"C:\\KEYLOOM\\A") + [1, 6, 0] + list(b"e'\xe9a`\xe0") +
        [2, 1, 1, 0, 0, 3, 0, 0, 0, 1, 1, ord(",")] + [3] + [4] + lp(b"xy") + lp(b"hello") +
        [5, 0x02, 0x20, 0, 0, 0] + [6] + [7] + [8])
exports("long-strings", [0, 200] + [ord("p")] * 200 + [1, 0xD0, 0x07] + [ord("t")] * 2000 + [0, 255] +
        [4] + lp(b"abc") + lp(bytes(range(1, 201))) + [4, 0, 0], compat=-1)
exports("full-table", [3] + ([4] + lp(b"k") + lp(b"v")) * 80, fill=0)
exports("bad-count", [4] + lp(b"xy") + lp(b"t") + [9, 0x98, 0x06, 0x80] + [4] + lp(b"xy") + lp(b"t"),
        fill=0xFF, path=b"")
# The longest program path, with no separator: a name longer than the 255
# characters that PrintTargetName types.
exports("long-path", [8], path=b"N" * 260)
exports("layout", [5, 0, 0, 0, 0, 0x05] + [0xFF, 0xFF] * 95 + [5, 1, 2, 3, 4, 0x03], fill=0x41,
        path=b"WRITER.EXE\\")


# ---- unicode: options, x, y, count, [index], entries ----
# Options: bit 0 AllowReversed, bit 1 IgnoreCase, bit 2 through SetUnicodeTable,
# bit 3 written raw but sorted and indexed; with neither of bits 2 and 3 the
# input gives the index (256 16-bit starts) itself.
CAPACITY = 1983


def entry(first, second, code_point):
    return struct.pack("<BBHI", first, second, 0, code_point)


def unicode_seed(name, options, pair, count, entries, index=None):
    data = bytes([options]) + pair + struct.pack("<I", count)
    if not options & 0xC:
        data += struct.pack("<256H", *(index if index is not None else [0] * 256))
    write("unicode", name, data + b"".join(entry(*e) for e in entries))


EXPORTED = [(ord("l"), ord("/"), 0x142), (ord("L"), ord("/"), 0x141), (ord(":"), ord(")"), 0x263A),
            (ord("/"), ord("l"), 0x2190), (ord("#"), ord("#"), 0x266F)]
unicode_seed("export", 4, b"l/", 5, EXPORTED)
unicode_seed("export-both-options", 7, b"L/", 5, EXPORTED)
unicode_seed("export-refused", 5, b"ab", 6, [(ord("a"), ord("b"), 0xD800), (ord("b"), ord("a"), 0x1F),
                                              (ord("a"), ord("b"), 0x110000), (0, ord("b"), 0x2190),
                                              (ord("b"), ord("a"), 0x2191), (ord("a"), ord("b"), 0x2192)])
unicode_seed("export-repeated", 4, b"ab", 3, [(ord("a"), ord("b"), 0x2190), (ord("a"), ord("b"), 0x2191),
                                               (ord("a"), ord("a"), 0x2192)])
unicode_seed("raw-count-beyond", 8, b"zz", 0x800, [(ord("a"), ord("a"), 0x2200)] * 3 +
             [(ord("z"), ord("z"), 0x2211)])
unicode_seed("raw-sorted", 10, b"Ab", 4, [(ord("b"), ord("a"), 0x2190), (ord("a"), ord("b"), 0x2191),
                                          (ord("A"), ord("b"), 0xDC00), (ord("z"), ord("z"), 0x10FFFF)])
unicode_seed("raw-unsorted", 3, b"ab", 0xFFFFFFFF, [(ord("z"), ord("z"), 0x2200), (ord("a"), ord("b"), 0x2201),
                                                   (ord("a"), ord("a"), 0x2202), (ord("b"), ord("a"), 0x2203)])
unicode_seed("raw-wrong-index", 3, b"ba", 4, [(ord("a"), ord("a"), 0x2202), (ord("a"), ord("b"), 0x2201),
                                              (ord("b"), ord("a"), 0x2203), (ord("z"), ord("z"), 0x2200)],
             index=[c if c % 3 == 0 else 0xFFFF for c in range(256)])
unicode_seed("surrogates", 4, b"::", 1, [(ord(":"), ord(":"), 0x1F600)])


# Text results: through the export, h i with the three units of "hi!" in the
# record behind it, beside a pair; raw, an entry whose text lies in the last
# units of the block's room (the entries' bytes written past Count).
def text_seed(name, options, pair, count, records):
    data = bytes([options]) + pair + struct.pack("<I", count)
    write("unicode", name, data + b"".join(records))


TEXT = [entry(ord("h"), ord("i"), 0x40000003), struct.pack("<BB3H", 0, 3, ord("h"), ord("i"), ord("!")),
        entry(ord("l"), ord("/"), 0x142)]
text_seed("export-text", 4, b"hi", len(TEXT), TEXT)
text_seed("raw-sorted-text", 8, b"hi", 1, [entry(ord("h"), ord("i"), 0x40000000 | 264 << 8 | 2),
                                          struct.pack("<4H", ord("o"), ord("k"), 0, 0)])

# Longer sequences (bit 4): the keys typed through the compose machine, as
# the byte for how many (2 + n mod 3) and four bytes, each 0x21 + b mod 94;
# the count of longer entries written raw; records of three and four keys
# carry the mark in their code point.
MARK = 0x80000000


def typed_seed(name, options, pair, how_many, keys, long_count, count, entries):
    data = bytes([options]) + pair + bytes([how_many]) + bytes(k - 0x21 for k in keys.ljust(4, b"!"))
    data += struct.pack("<HI", long_count, count)
    write("unicode", name, data + b"".join(struct.pack("<4sI", k.ljust(4, b"\0"), cp) for k, cp in entries))


LONGER = [(b"(1)", MARK | 0x2460), (b"(10)", MARK | 0x2469), (b"(a)", MARK | 0x24D0), (b"(A)", MARK | 0x24B6),
          (b'_"u', MARK | 0x1D6), (b"->", 0x2192), (b"(2", 0x2777), (b"(2)", MARK | 0x2461)]
typed_seed("longer-three", 0x14, b"(1", 1, b"(1)", 0, 8, LONGER)
typed_seed("longer-four-ignore-case", 0x16, b"(1", 2, b"(10)", 0, 8, LONGER)
typed_seed("longer-open", 0x14, b"(1", 1, b"(10!", 0, 8, LONGER)
typed_seed("longer-pair-first", 0x15, b"(1", 1, b"(2)", 0, 8, LONGER)
typed_seed("longer-raw-count-beyond", 0x18, b"(1", 1, b"(1)", 0xFFFF, 3, LONGER)

# Tables that fill the block: more entries than it holds, every one typable
# and each pair once, so that the capacity, not the input, ends the table.
# Through the export the pair sought is among the last kept; raw, the count
# says more than the block holds.
FULL = [(0x21 + i // 94, 0x21 + i % 94, 0x100 + i) for i in range(CAPACITY + 16)]
unicode_seed("export-full", 4, bytes(FULL[CAPACITY - 1][:2]), CAPACITY + 16, FULL)
unicode_seed("export-past-full", 5, bytes(FULL[CAPACITY][:2]), CAPACITY + 16, FULL)
unicode_seed("raw-sorted-full", 8, bytes(FULL[CAPACITY - 1][:2]), 0xFFFF, FULL)
unicode_seed("raw-full", 3, bytes(FULL[100][:2]), CAPACITY, FULL[:CAPACITY],
             index=[min(max(c - 0x21, 0) * 94, CAPACITY) for c in range(256)])


# ---- startup: flags, integrity, sizes, image, listed name, entry, events, mappings ----
EXISTS, NAME_TAKEN, VIEWS_FAIL, NO_SNAPSHOT, APP_CONTAINER, UNICODE_EXISTS = 1, 2, 4, 8, 16, 32
FOCUS_NONE, FOCUS_OWN, FOCUS_OTHER, FOCUS_UNLISTED = 0, 0x40, 0x80, 0xC0
MEDIUM, LOW = 0x20, 0x10


def ini_path(path):
    p = bytearray(128)
    p[0] = len(path) + 1 if len(path) < 127 else 127
    p[1:1 + min(len(path), 127)] = path[:127]
    return bytes(p)


def startup(name, flags, blk=b"", unicode_block=b"", integrity=MEDIUM, block_size=BLOCK, unicode_size=16384,
            image=b"C:\\APPS\\WRITER.EXE", listed=b"WRITER.EXE", key=b"WRITER.EXE", value=b"3", events=()):
    data = bytes([flags, integrity]) + struct.pack("<HHH", block_size, unicode_size, len(image)) + image
    data += struct.pack("<H", len(listed)) + listed + bytes([len(key)]) + key + bytes([len(value)]) + value
    data += bytes([len(events) // 2]) + bytes(events)
    write("startup", name, data + bytes(blk) + bytes(unicode_block))


def configured(path=b"C:\\KEYLOOM\\COMPAT.INI", **kw):
    b = block(**kw)
    b[536:664] = ini_path(path)
    return b


GESTURE = [0x11, 0, 0x11, 1, ord("X"), 0, ord("X"), 1, ord("Y"), 0, ord("Y"), 1]
startup("created", FOCUS_OWN)
startup("opened", EXISTS | FOCUS_OWN, configured(macros=MACROS), events=GESTURE)
startup("opened-larger", EXISTS | FOCUS_OTHER, configured(macros=MACROS) + bytes(4864), block_size=16384,
        events=GESTURE)
startup("too-small", EXISTS | FOCUS_OWN, configured(macros=MACROS, count=75)[:4096], block_size=4096)
startup("one-byte-short", EXISTS | FOCUS_OWN, configured()[:BLOCK - 1], block_size=BLOCK - 1)
startup("too-small-sandboxed", EXISTS | APP_CONTAINER | FOCUS_OWN, bytes(4096), block_size=4096, integrity=LOW)
startup("name-taken", NAME_TAKEN | FOCUS_NONE)
startup("name-taken-low", NAME_TAKEN | FOCUS_NONE, integrity=LOW)
startup("views-fail", VIEWS_FAIL | FOCUS_OWN, integrity=0x30)
startup("unicode-too-small", EXISTS | UNICODE_EXISTS | FOCUS_OWN, configured(), bytes(4096), unicode_size=4096,
        events=GESTURE)
startup("unicode-opened", EXISTS | UNICODE_EXISTS | FOCUS_OTHER, configured(),
        struct.pack("<II", 0xFFFFFFFF, 0) + bytes(512) + entry(ord("x"), ord("y"), 0x1F600) * 10,
        events=GESTURE)
startup("no-focus-no-snapshot", EXISTS | NO_SNAPSHOT | FOCUS_NONE, configured())
startup("unlisted-focus", EXISTS | FOCUS_UNLISTED, configured())
startup("controller-types", EXISTS | FOCUS_OWN, configured(macros=MACROS), value=b"4", events=GESTURE)
# Paths at their limits: an image path longer than the 1024-byte buffer, a
# listed name of 300 characters, a settings path of 127 characters without
# its NUL, a key of 255.
startup("long-paths", EXISTS | FOCUS_OWN, configured(path=b"C:\\" + b"i" * 130), image=b"C:\\" + b"d" * 1090,
        listed=b"L" * 300, key=b"L" * 255, value=b"-2147483649")
startup("own-image", EXISTS | FOCUS_OWN, configured(path=b"C:\\K\\C.INI"),
        image=b"C:\\" + b"d" * 700 + b"\\Mixed Case.Exe", listed=b"other.exe", key=b"MIXED CASE.EXE", value=b"2")
# The Unicode block's extension, behind a mapping of five pages: a path that
# the ANSI code page cannot spell, one of the field's whole length without a
# NUL (garbage behind it), and a length beyond the field.
def extension(units, length):
    return (struct.pack("<H", length) + units).ljust(4096, b"\0")[:4096]


# The load reads the extension only where the first block's byte 6
# (WideIniPath) marks a wide path; unmarked, the same path waits.
def marked(b, mark=1):
    b[6] = mark
    return b


WIDE = "C:\\Łukasz Кейлум 日本\\compat.ini".encode("utf-16-le")
startup("unicode-wide-path", EXISTS | UNICODE_EXISTS | FOCUS_OWN, marked(configured(path=b"C:\\OLD.INI")),
        bytes(16384) + extension(WIDE, len(WIDE) // 2), unicode_size=20480, key=b"WRITER.EXE", events=GESTURE)
startup("unicode-wide-path-unmarked", EXISTS | UNICODE_EXISTS | FOCUS_OWN, configured(path=b"C:\\OLD.INI"),
        bytes(16384) + extension(WIDE, len(WIDE) // 2), unicode_size=20480, key=b"WRITER.EXE", events=GESTURE)
startup("unicode-wide-unterminated", EXISTS | UNICODE_EXISTS | FOCUS_OTHER, marked(configured(), 0xFF),
        bytes(16384) + extension("ẋ".encode("utf-16-le") * 2047, 259), unicode_size=20480)
startup("unicode-wide-length-beyond", EXISTS | UNICODE_EXISTS | FOCUS_OWN, marked(configured()),
        bytes(16384) + extension(WIDE, 0xFFFF), unicode_size=20480)
garbage_block = bytes((i * 53 + 7) % 255 + 1 for i in range(BLOCK))  # no NUL anywhere
startup("garbage-block", EXISTS | FOCUS_OTHER, garbage_block, events=GESTURE + [0x6E, 0, 0x6E, 1])
