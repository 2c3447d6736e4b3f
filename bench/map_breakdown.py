#!/usr/bin/env python3
"""What takes the bytes of a PE image, from the GNU linker's map file.

    map_breakdown.py MAP [--top N]

Adds up the input sections placed into each output section, by where they
came from: the library's own objects, the C++ runtime (libstdc++), the
compiler's support library and unwinder (libgcc, libgcc_eh), the C runtime
(mingw-w64's crt and libmingwex, msvcrt's import stubs) and the system import
libraries. Prints one table of groups and then the largest single members.
"""
import re
import sys
from collections import defaultdict

SECTION = re.compile(r"^(\.[\w$.]+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)")
# An input section: " .text.name 0xADDR 0xSIZE file", possibly wrapped after the name.
INPUT = re.compile(r"^ (\.[\w$.\-]+|COMMON)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
INPUT_NAME_ONLY = re.compile(r"^ (\.[\w$.\-]+|COMMON)$")
INPUT_CONT = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")

# Output sections that hold nothing loaded (debug info the linker kept
# track of before -s dropped it) are skipped.
LOADED = {".text", ".data", ".rdata", ".eh_frame", ".bss", ".edata", ".idata", ".CRT", ".tls",
          ".rsrc", ".reloc", ".pdata", ".xdata"}


def group_of(path):
    base = path.replace("\\", "/")
    member = ""
    m = re.match(r"^(.*?)\((.*)\)$", base)
    if m:
        base, member = m.group(1), m.group(2)
    lib = base.rsplit("/", 1)[-1]
    if lib.startswith("libstdc++") or lib.startswith("libsupc++"):
        return "C++ runtime (libstdc++)", member or lib
    if lib in ("libgcc.a", "libgcc_eh.a"):
        return "compiler support and unwinder (libgcc, libgcc_eh)", member or lib
    if lib in ("libmingwex.a", "libmingw32.a", "libmsvcrt.a", "libmoldname.a") or lib.startswith(
            ("dllcrt", "crt", "libmsvcrt")):
        return "C runtime (mingw-w64 crt, libmingwex, msvcrt stubs)", member or lib
    if lib.startswith("lib") and lib.endswith(".a") and ("/i686-w64-mingw32/lib" in base):
        return "system import libraries", lib
    if re.search(r"\.ltrans\d*\.ltrans\.o$", lib):
        # The library's objects after link-time optimisation: one unit under a temporary name.
        return "the library's own code", "the library's code (link-time optimised)"
    if lib.endswith((".obj", ".o", ".res")):
        return "the library's own code", lib
    if path == "dll stuff":
        return "the linker's tables (exports, relocations)", "export table and base relocations"
    return "other", member or lib


def main():
    args = sys.argv[1:]
    top = 12
    if "--top" in args:
        i = args.index("--top")
        top = int(args[i + 1])
        del args[i:i + 2]
    if len(args) != 1:
        sys.exit(__doc__)
    sizes = defaultdict(lambda: defaultdict(int))   # group -> output section -> bytes
    members = defaultdict(int)                      # (group, member) -> bytes
    totals = {}
    out = None
    pending = None
    with open(args[0], encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = SECTION.match(line)
            if m:
                out = m.group(1) if m.group(1) in LOADED else None
                if out:
                    totals[out] = int(m.group(2), 16)
                pending = None
                continue
            if out is None:
                continue
            m = INPUT.match(line)
            if m:
                size, path = int(m.group(3), 16), m.group(4)
            else:
                if INPUT_NAME_ONLY.match(line):
                    pending = True
                    continue
                m = INPUT_CONT.match(line) if pending else None
                pending = None
                if not m:
                    continue
                size, path = int(m.group(2), 16), m.group(3)
            if size == 0 or path.startswith("load address"):
                continue
            group, member = group_of(path)
            sizes[group][out] += size
            members[(group, member)] += size

    cols = [".text", ".rdata", ".eh_frame", ".data", ".bss"]
    print(f"{'from':<52}" + "".join(f"{c:>10}" for c in cols) + f"{'other':>8}{'total':>9}")
    order = sorted(sizes, key=lambda g: -sum(sizes[g].values()))
    for g in order:
        row = sizes[g]
        other = sum(v for k, v in row.items() if k not in cols)
        print(f"{g:<52}" + "".join(f"{row.get(c, 0):>10}" for c in cols) + f"{other:>8}{sum(row.values()):>9}")
    print(f"{'output sections (with alignment)':<52}" + "".join(f"{totals.get(c, 0):>10}" for c in cols))
    print()
    print(f"largest members (bytes in all sections):")
    for (g, member), size in sorted(members.items(), key=lambda kv: -kv[1])[:top]:
        print(f"  {size:>7}  {member}  [{g.split(' (')[0]}]")


if __name__ == "__main__":
    main()
