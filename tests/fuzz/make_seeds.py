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
