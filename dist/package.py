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
    """The installer's list of files and the uninstaller's, from one list.
    Each path is freed first (KEYLOOM_FREE in keyloom.nsi): a file that a
    program holds is renamed out of the way."""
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
            f.write('  !insertmacro KEYLOOM_FREE "$INSTDIR\\%s"\n' % nsis_path(name))
            f.write('  File "%s"\n' % os.path.join(folder, name))
        f.write('  SetOutPath "$INSTDIR"\n!macroend\n')
        f.write("!macro KEYLOOM_UNINSTALL_FILES\n")
        for name in program:
            f.write('  !insertmacro KEYLOOM_UNFREE "$INSTDIR\\%s"\n' % nsis_path(name))
        for sub in folders:
            f.write('  RMDir "$INSTDIR\\%s"\n' % nsis_path(sub))
        f.write("!macroend\n")


# The installer's languages: English, and each catalog of the domain
# "installer" (po/installer/<code>.po), with the name of NSIS's own
# translation of its pages.
NSIS_LANGUAGES = {"de": "German", "es": "Spanish", "fr": "French", "pl": "Polish"}


def installer_texts():
    """The installer's own texts as [(name, English text)], from the lines
    NAME N_("text") of installer-texts.txt (C escapes, as xgettext reads them)."""
    texts = []
    with open(os.path.join(DIST, "installer-texts.txt"), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("//"):
                continue
            m = re.fullmatch(r'(KL_\w+) N_\("((?:[^"\\]|\\.)*)"\)', line)
            if not m:
                fail('installer-texts.txt:%d: expected NAME N_("text")' % number)
            texts.append((m.group(1), re.sub(r"\\(.)", r"\1", m.group(2))))
    return texts


def catalogs(gen):
    """{language code: gettext translations} of the installer's catalogs,
    compiled by msgfmt."""
    import gettext
    found = {}
    for po in sorted(glob.glob(os.path.join(TREE, "po", "installer", "*.po"))):
        code = os.path.basename(po)[:-3]
        if code not in NSIS_LANGUAGES:
            fail("po/installer/%s.po: no NSIS language is known for %s" % (code, code))
        mo = os.path.join(gen, code + ".mo")
        run("msgfmt", "--check", "-o", mo, po)
        with open(mo, "rb") as f:
            found[code] = gettext.GNUTranslations(f)
    return found


def nsis_string(text):
    return '"%s"' % text.replace('"', '$\\"')


def write_nsis_texts(gen, nsh):
    """Every language's MUI pages and LangStrings: English as written, the
    others from their catalogs (an untranslated text stays English)."""
    texts = installer_texts()
    languages = [("English", None)] + [(NSIS_LANGUAGES[c], t) for c, t in sorted(catalogs(gen).items())]
    with open(nsh, "w", encoding="utf-8-sig", newline="\r\n") as f:
        for name, _ in languages:
            f.write('!insertmacro MUI_LANGUAGE "%s"\n' % name)
        for language, translations in languages:
            for name, text in texts:
                if translations is not None:
                    text = translations.gettext(text)
                f.write("LangString %s ${LANG_%s} %s\n" % (name, language.upper(), nsis_string(text)))


def make_wizard_bitmap(gen, picture, epoch):
    """The welcome and finish pages' picture: the program's disc (its icon's
    128-pixel drawing) on a pale blue gradient, 1.5 times MUI's 164 x 314 so
    that it stays sharp at 144 DPI. None when the build has no drawing."""
    if not os.path.isfile(picture):
        return None
    bitmap = os.path.join(gen, "wizard.bmp")
    run("convert", "-size", "246x471", "gradient:#D6E2F5-#FFFFFF", picture, "-gravity", "north",
        "-geometry", "+0+72", "-composite", "-type", "TrueColor", "-define", "bmp:format=bmp3",
        "BMP3:" + bitmap)
    os.utime(bitmap, (epoch, epoch))  # MUI puts it in with File, which keeps the file's time
    return bitmap


def write_installer(version, main, nsh, texts, icon, wizard, installer):
    # The installer keeps each file's time, which stage() has set.
    defines = ["-DICON=" + icon] if icon else []
    defines += ["-DWIZARD=" + wizard] if wizard else []
    run("makensis", "-V2", "-NOCD", "-DVERSION=" + version, "-DMAIN=" + nsis_path(main),
        "-DFILES=" + nsh, "-DTEXTS=" + texts, "-DLICENSE=" + os.path.join(TREE, "LICENSE"), *defines,
        "-DOUTFILE=" + installer + ".part", os.path.join(DIST, "keyloom.nsi"))
    os.replace(installer + ".part", installer)


# What the package managers' manifests say of the release. The files are
# downloaded from KEYLOOM_DOWNLOAD_URL and the project's page is
# KEYLOOM_HOMEPAGE (from the environment, {version} filled in): set them to
# where the release is published before making it.
PACKAGE = {
    "identifier": "Keyloom.Keyloom",
    "publisher": "The Keyloom developers",
    "name": "Keyloom",
    "license": "MIT",
    "description": "Types the characters your keyboard has no key for: tap Ctrl, then two keys.",
    "moniker": "keyloom",
    "homepage": "https://keyloom.example/",
    "download": "https://keyloom.example/releases/download/{version}/",
}
WINGET_MANIFEST_VERSION = "1.10.0"


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def yaml_string(text):
    """A YAML scalar in double quotes: every manifest value is a plain string."""
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def yaml_lines(fields, indent=""):
    """YAML for a mapping given as [(key, value)]: a value is a string, a
    list of strings, a mapping, or a list of mappings."""
    lines = []
    for key, value in fields:
        if isinstance(value, str):
            lines.append("%s%s: %s" % (indent, key, yaml_string(value)))
            continue
        lines.append("%s%s:" % (indent, key))
        if value and isinstance(value[0], tuple):
            lines.extend(yaml_lines(value, indent + "  "))
        for item in value if value and not isinstance(value[0], tuple) else []:
            if isinstance(item, str):
                lines.append("%s- %s" % (indent, yaml_string(item)))
            else:
                inner = yaml_lines(item, indent + "  ")
                lines.extend([indent + "- " + inner[0][len(indent) + 2:]] + inner[1:])
    return lines


def write_yaml(path, schema, fields):
    """A winget manifest: the schema line its tools read, then the fields."""
    header = "# yaml-language-server: $schema=https://aka.ms/winget-manifest.%s.%s.schema.json" % (
        schema, WINGET_MANIFEST_VERSION)
    with open(path, "w", newline="\n", encoding="utf-8") as f:
        f.write("\n".join([header, ""] + yaml_lines(fields)) + "\n")


def write_package_manifests(out, version, archive, installer, top, main):
    """The winget manifest set (manifests/k/Keyloom/Keyloom/<version>/ as in
    winget's community repository) and the Scoop manifest (scoop/keyloom.json)."""
    download = os.environ.get("KEYLOOM_DOWNLOAD_URL", PACKAGE["download"]).replace("{version}", version)
    homepage = os.environ.get("KEYLOOM_HOMEPAGE", PACKAGE["homepage"])
    identifier = PACKAGE["identifier"]
    folder = os.path.join(out, "winget", "manifests", identifier[0].lower(), *identifier.split("."), version)
    shutil.rmtree(os.path.join(out, "winget"), ignore_errors=True)
    os.makedirs(folder)
    common = [("PackageIdentifier", identifier), ("PackageVersion", version)]
    tail = [("ManifestVersion", WINGET_MANIFEST_VERSION)]
    write_yaml(os.path.join(folder, identifier + ".yaml"), "version",
               common + [("DefaultLocale", "en-US"), ("ManifestType", "version")] + tail)
    write_yaml(os.path.join(folder, identifier + ".installer.yaml"), "installer", common + [
        ("InstallerType", "nullsoft"),
        ("Scope", "user"),
        ("InstallModes", ["interactive", "silent", "silentWithProgress"]),
        ("UpgradeBehavior", "install"),
        ("Installers", [[
            ("Architecture", "x86"),
            ("InstallerUrl", download + installer),
            ("InstallerSha256", sha256_of(os.path.join(out, installer)).upper()),
            ("InstallerSwitches", [("Silent", "/S"), ("SilentWithProgress", "/S"),
                                   ("InstallLocation", "/D=<INSTALLPATH>")]),
        ]]),
        ("ManifestType", "installer")] + tail)
    write_yaml(os.path.join(folder, identifier + ".locale.en-US.yaml"), "defaultLocale", common + [
        ("PackageLocale", "en-US"),
        ("Publisher", PACKAGE["publisher"]),
        ("PackageName", PACKAGE["name"]),
        ("PackageUrl", homepage),
        ("License", PACKAGE["license"]),
        ("ShortDescription", PACKAGE["description"]),
        ("Moniker", PACKAGE["moniker"]),
        ("ManifestType", "defaultLocale")] + tail)
    # Scoop installs the zip's folder; keyloom.ini beside keyloom.exe makes
    # it keep its settings there (portable), and Scoop keeps that file across
    # updates. A persisted file that does not exist yet would be made a
    # folder, so the first install copies default.ini to it first.
    scoop = {
        "version": version,
        "description": PACKAGE["description"],
        "homepage": homepage,
        "license": PACKAGE["license"],
        "url": download + archive,
        "hash": sha256_of(os.path.join(out, archive)),
        "extract_dir": top,
        "pre_install": 'if (!(Test-Path "$persist_dir\\keyloom.ini")) { Copy-Item "$dir\\default.ini" "$dir\\keyloom.ini" }',
        "persist": "keyloom.ini",
        "shortcuts": [[main, PACKAGE["name"]]],
        "bin": "keyloom-ctl.exe",
    }
    os.makedirs(os.path.join(out, "scoop"), exist_ok=True)
    import json
    with open(os.path.join(out, "scoop", "keyloom.json"), "w", newline="\n", encoding="utf-8") as f:
        f.write(json.dumps(scoop, indent=4) + "\n")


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
    texts = os.path.join(gen, "texts.nsh")
    write_nsis_texts(gen, texts)
    icon = os.path.join(builds["win32"], "icons", "keyloom.ico")
    wizard = make_wizard_bitmap(gen, os.path.join(builds["win32"], "icons", "keyloom.d", "128.png"), epoch)
    write_installer(version, main_file, nsh, texts, icon if os.path.isfile(icon) else None, wizard,
                    os.path.join(out, installer))
    write_sums(out, [archive, installer])
    write_package_manifests(out, version, archive, installer, top, main_file)
    for name in (archive, installer, "SHA256SUMS"):
        print("%-32s %9d bytes" % (name, os.path.getsize(os.path.join(out, name))))


if __name__ == "__main__":
    main()
