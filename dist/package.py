#!/usr/bin/env python3
"""Makes a release from the Windows builds: the zip, the installer and SHA256SUMS.

    package.py [--out DIR] [--build NAME=DIR]...

dist/manifest.txt lists the files. The outputs go to DIR (build/dist):
keyloom-<version>-windows.zip, keyloom-<version>-setup.exe and SHA256SUMS.
--build win32=DIR takes that build from DIR instead of build/win32.

Two runs over builds of the same tree give the same bytes: every date in the
zip and the installer is SOURCE_DATE_EPOCH (from the environment, or else the
time of the last commit), the zip's entries are in sorted order with fixed
attributes, and the images carry no link time (CMakeLists.txt).
"""
import argparse
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

TREE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIST = os.path.join(TREE, "dist")


def fail(message):
    sys.exit("package.py: " + message)


def run(*command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        fail("%s failed:\n%s%s" % (" ".join(command), result.stdout, result.stderr))
    return result.stdout


def project_version():
    with open(os.path.join(TREE, "CMakeLists.txt")) as f:
        m = re.search(r"project\(Keyloom VERSION ([0-9.]+)", f.read())
    if not m:
        fail("no project version in CMakeLists.txt")
    return m.group(1)


def source_date_epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if not value:
        try:
            value = run("git", "-C", TREE, "log", "-1", "--format=%ct").strip()
        except (OSError, SystemExit):
            value = ""
    if not value.isdigit():
        fail("set SOURCE_DATE_EPOCH (outside a git checkout there is no commit time to take)")
    # A zip cannot hold dates before 1980.
    return max(int(value), 315532800)


def read_manifest():
    """The manifest's lines as (kind, destination, source)."""
    entries = []
    with open(os.path.join(DIST, "manifest.txt")) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if len(words) != 3 or words[0] not in ("main", "app", "sdk"):
                fail("manifest.txt:%d: expected KIND DESTINATION SOURCE" % number)
            entries.append(tuple(words))
    if sum(1 for kind, _, _ in entries if kind == "main") != 1:
        fail("manifest.txt: exactly one line must be of kind main")
    return entries


# What {gen} holds: each made on demand by the function that matches its name.

def make_readme(gen, version, destination):
    with open(os.path.join(DIST, "README.txt"), newline="") as f:
        text = f.read().replace("@VERSION@", version)
    with open(destination, "w", newline="\r\n", encoding="ascii") as f:
        f.write(text)


def export_names():
    """The library's exports, in the order of its export list."""
    names = []
    with open(os.path.join(TREE, "frame", "Keyloom32.def")) as f:
        for line in f:
            m = re.match(r"\s+(\w+)\s+@\d+", line)
            if m:
                names.append(m.group(1))
    return names


def make_import_library(gen, bits, destination):
    """An import library made from a .def whose names are those that a caller
    compiled against the header refers to: on 32-bit Windows the __stdcall
    names decorated as _Name@bytes. llvm-dlltool -k marks each to be imported
    under its undecorated name, which is how the DLL exports it."""
    target, machine = {32: ("i686-pc-windows-msvc", "i386"), 64: ("x86_64-pc-windows-msvc", "i386:x86-64")}[bits]
    names = export_names()
    work = os.path.join(gen, "imports%d" % bits)
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "callers.c"), "w") as f:
        f.write('#include "keyloom32.h"\nvoid* const keyloom_exports[] = {\n')
        f.writelines("  (void*)&%s,\n" % name for name in names)
        f.write("};\n")
    run("clang", "--target=" + target, "-c", "-I", os.path.join(TREE, "include"),
        "-o", os.path.join(work, "callers.obj"), os.path.join(work, "callers.c"))
    referenced = {}
    for line in run("llvm-nm", "--undefined-only", os.path.join(work, "callers.obj")).split():
        symbol = line[1:] if bits == 32 and line.startswith("_") else line
        referenced[symbol.split("@")[0]] = symbol
    missing = [name for name in names if name not in referenced]
    if missing:
        fail("keyloom32.h does not declare " + ", ".join(missing))
    definition = os.path.join(work, "Keyloom%d.def" % bits)
    with open(definition, "w") as f:
        f.write('LIBRARY "Keyloom%d.dll"\nEXPORTS\n' % bits)
        f.writelines("  %s\n" % referenced[name] for name in names)
    run("llvm-dlltool", "-m", machine, "-k", "-d", definition, "-l", destination)


def make_cmake_package(gen, version, widths):
    run("cmake", "-DOUT=" + gen, "-DVERSION=" + version, "-DWIDTHS=" + ";".join(map(str, widths)),
        "-P", os.path.join(DIST, "cmake-package.cmake"))


def generate(gen, name, version, entries):
    destination = os.path.join(gen, name)
    if os.path.exists(destination):
        return destination
    m = re.fullmatch(r"Keyloom(32|64)\.lib", name)
    if name == "README.txt":
        make_readme(gen, version, destination)
    elif m:
        make_import_library(gen, int(m.group(1)), destination)
    elif name in ("KeyloomConfig.cmake", "KeyloomConfigVersion.cmake"):
        widths = sorted(int(m.group(1)) for kind, dest, _ in entries
                        for m in [re.fullmatch(r"lib/Keyloom(32|64)\.lib", dest)] if kind == "sdk" and m)
        make_cmake_package(gen, version, widths)
    else:
        fail("manifest.txt: no rule makes {gen}/" + name)
    return destination


def resolve(entries, builds, gen, version):
    """The release's files as {path in the release: (file on disk, kind)}."""
    files = {}
    for kind, destination, source in entries:
        prefix = "sdk/" if kind == "sdk" else ""
        if source.startswith("{gen}/"):
            sources = [generate(gen, source[len("{gen}/"):], version, entries)]
        else:
            m = re.match(r"\{(\w+)\}/(.*)", source)
            if m:
                if m.group(1) not in builds:
                    fail("manifest.txt names the build %s, which has no folder" % m.group(1))
                path = os.path.join(builds[m.group(1)], m.group(2))
            else:
                path = os.path.join(TREE, source)
            sources = sorted(glob.glob(path)) if glob.has_magic(path) else [path]
            if not sources or not all(os.path.isfile(s) for s in sources):
                fail("%s is missing (build it first: make dist builds what it needs)" % path)
        for path in sources:
            name = destination + os.path.basename(path) if destination.endswith("/") else destination
            name = prefix + os.path.normpath(name).replace(os.sep, "/")
            if name in files:
                fail("manifest.txt puts two files at " + name)
            files[name] = (path, kind)
    return files


def stage(files, folder, epoch):
    """Copies the files into folder, every file and folder dated epoch."""
    shutil.rmtree(folder, ignore_errors=True)
    for name, (source, _) in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(source, path)
    for root, dirs, names in os.walk(folder):
        for entry in dirs + names:
            os.utime(os.path.join(root, entry), (epoch, epoch))


def write_zip(files, folder, top, archive, epoch):
    date = time.gmtime(epoch)[:6]
    names = set(files)
    for name in files:
        parts = name.split("/")[:-1]
        names.update("/".join(parts[:i + 1]) + "/" for i in range(len(parts)))
    with zipfile.ZipFile(archive + ".part", "w") as z:
        for name in [top + "/"] + sorted(top + "/" + n for n in names):
            info = zipfile.ZipInfo(name, date)
            info.create_system = 0  # MS-DOS attributes, as Windows' own zips have
            if name.endswith("/"):
                info.external_attr = 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = 0x20
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(os.path.join(folder, name[len(top) + 1:]), "rb") as f:
                    z.writestr(info, f.read(), compresslevel=9)
    os.replace(archive + ".part", archive)


def nsis_path(name):
    return name.replace("/", "\\")


def write_nsis_lists(files, folder, nsh):
    """The installer's list of files and the uninstaller's, from one list."""
    program = sorted(name for name, (_, kind) in files.items() if kind != "sdk")
    folders = sorted({os.path.dirname(n) for n in program if os.path.dirname(n)}, reverse=True)
    with open(nsh, "w", newline="\r\n") as f:
        f.write("!macro KEYLOOM_INSTALL_FILES\n")
        current = None
        for name in program:
            sub = os.path.dirname(name)
            if sub != current:
                f.write('  SetOutPath "$INSTDIR%s"\n' % ("\\" + nsis_path(sub) if sub else ""))
                current = sub
            f.write('  File "%s"\n' % os.path.join(folder, name))
        f.write('  SetOutPath "$INSTDIR"\n!macroend\n')
        f.write("!macro KEYLOOM_UNINSTALL_FILES\n")
        for name in program:
            f.write('  Delete /REBOOTOK "$INSTDIR\\%s"\n' % nsis_path(name))
        for sub in folders:
            f.write('  RMDir "$INSTDIR\\%s"\n' % nsis_path(sub))
        f.write("!macroend\n")


def write_installer(version, main, nsh, installer):
    # The installer keeps each file's time, which stage() has set.
    run("makensis", "-V2", "-NOCD", "-DVERSION=" + version, "-DMAIN=" + nsis_path(main),
        "-DFILES=" + nsh, "-DLICENSE=" + os.path.join(TREE, "LICENSE"),
        "-DOUTFILE=" + installer + ".part", os.path.join(DIST, "keyloom.nsi"))
    os.replace(installer + ".part", installer)


def write_sums(out, names):
    lines = []
    for name in sorted(names):
        with open(os.path.join(out, name), "rb") as f:
            lines.append("%s  %s\n" % (hashlib.sha256(f.read()).hexdigest(), name))
    with open(os.path.join(out, "SHA256SUMS"), "w", newline="\n") as f:
        f.writelines(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default=os.path.join(TREE, "build", "dist"))
    parser.add_argument("--build", action="append", default=[], metavar="NAME=DIR")
    args = parser.parse_args()

    builds = {name: os.path.join(TREE, "build", name) for name in ("win32", "win64")}
    for value in args.build:
        name, _, folder = value.partition("=")
        builds[name] = os.path.abspath(folder)

    version = project_version()
    epoch = source_date_epoch()
    out = os.path.abspath(args.out)
    top = "keyloom-" + version
    gen = os.path.join(out, "gen")
    folder = os.path.join(out, "stage", top)
    shutil.rmtree(gen, ignore_errors=True)
    os.makedirs(gen)

    entries = read_manifest()
    files = resolve(entries, builds, gen, version)
    main_file = next(d for k, d, _ in entries if k == "main")

    stage(files, folder, epoch)
    archive = "%s-windows.zip" % top
    installer = "%s-setup.exe" % top
    write_zip(files, folder, top, os.path.join(out, archive), epoch)
    nsh = os.path.join(gen, "files.nsh")
    write_nsis_lists(files, folder, nsh)
    write_installer(version, main_file, nsh, os.path.join(out, installer))
    write_sums(out, [archive, installer])
    for name in (archive, installer, "SHA256SUMS"):
        print("%-32s %9d bytes" % (name, os.path.getsize(os.path.join(out, name))))


if __name__ == "__main__":
    main()
