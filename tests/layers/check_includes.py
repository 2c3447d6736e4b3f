#!/usr/bin/env python3
"""Checks every source file's includes against the folder table of
docs/architecture.md: a file may include its own folder's headers and those
of the folders its row names, and Windows' own headers only where the page
allows them. Prints each include that crosses a rule and exits 1 if any does.

Usage: check_includes.py <source root>
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
# Windows' own headers, which library code reaches only through platform/.
SYSTEM_HEADERS = {
    "windows.h", "winuser.h", "winbase.h", "shlobj.h", "shellapi.h", "shlwapi.h", "shobjidl.h",
    "commctrl.h", "commdlg.h", "uxtheme.h", "dwmapi.h", "objbase.h", "ole2.h", "oleacc.h",
    "tlhelp32.h", "psapi.h", "winternl.h", "sddl.h", "aclapi.h", "userenv.h", "knownfolders.h",
    "wtsapi32.h", "imm.h", "winnls.h", "processthreadsapi.h", "securitybaseapi.h",
}
SYSTEM_HEADER_FOLDERS = ("platform/win32", "controller/library", "controller/low_level", "tools", "tests", "bench")
INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^">]+)[">]')


def read_rules(page):
    """The table's rows: folder -> the folders it may include (None: any)."""
    rules = {}
    in_table = False
    for line in open(page, encoding="utf-8"):
        if line.startswith("| folder |"):
            in_table = True
            continue
        if not in_table:
            continue
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if set(cells[0]) <= {"-"}:
            continue
        folder = cells[0].strip("`")
        allowed = cells[2]
        rules[folder] = None if allowed == "any" else re.findall(r"`([^`]+)`", allowed)
    return rules


def row_of(path, rules):
    """The row that covers path: the longest folder that holds it."""
    best = None
    for folder in rules:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def may_include(row, target_row, allowed):
    if allowed is None or target_row == row:
        return True
    return any(target_row == a or target_row.startswith(a + "/") for a in allowed)


def check(root):
    rules = read_rules(os.path.join(root, "docs", "architecture.md"))
    if not rules:
        print("docs/architecture.md: no folder table found")
        return 1
    problems = []
    for folder, _, names in os.walk(root):
        rel_folder = os.path.relpath(folder, root).replace(os.sep, "/")
        if rel_folder.startswith(("build", ".git")) or "/fixture" in "/" + rel_folder:
            continue
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = name if rel_folder == "." else rel_folder + "/" + name
            row = row_of(path, rules)
            if row is None:
                continue
            allowed = rules[row]
            if allowed is not None and name.endswith("_test.cpp"):
                allowed = allowed + ["platform/sim", "tests"]
            for number, line in enumerate(open(os.path.join(root, path), encoding="utf-8"), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, target = m.groups()
                where = f"{path}:{number}"
                if kind == "<":
                    if target.lower() in SYSTEM_HEADERS and not (
                        name.endswith("_win32.cpp")
                        or any(path.startswith(f + "/") for f in SYSTEM_HEADER_FOLDERS)
                    ):
                        problems.append(f"{where}: <{target}> outside the folders that may use Windows' headers")
                    continue
                if "/" not in target:
                    continue  # a header beside the file
                target_row = row_of(target, rules) or target.split("/")[0]
                if not may_include(row, target_row, allowed):
                    problems.append(f"{where}: {row} may not include {target} ({target_row})")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else "."))
