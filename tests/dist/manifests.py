#!/usr/bin/env python3
"""The package managers' manifests that make dist writes, against what the
two formats document, and against the release they describe.

winget (its manifest schema 1.10.0): the multi-file set of a version, an
installer and a default-locale manifest in manifests/<first letter>/<Publisher>/<Name>/<version>/,
each with its required fields, its ManifestType and one ManifestVersion; the
identifier's form; the per-user scope; the NSIS installer's silent switches;
the installer's SHA-256. Scoop (its app manifest): the required fields, the
zip's URL and hash, the folder to extract, the persisted settings file that
exists before it is persisted, the shortcut and the command.

    manifests.py DIST
"""
import hashlib
import json
import os
import re
import sys
import zipfile

import yaml

dist = os.path.abspath(sys.argv[1])
problems = []


def check(condition, what):
    if not condition:
        problems.append(what)
    return condition


def sha256(name):
    with open(os.path.join(dist, name), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


archive = next(n for n in os.listdir(dist) if n.endswith("-windows.zip"))
installer = next(n for n in os.listdir(dist) if n.endswith("-setup.exe"))
version = installer[len("keyloom-"):-len("-setup.exe")]
with zipfile.ZipFile(os.path.join(dist, archive)) as z:
    entries = z.namelist()
top = entries[0].split("/")[0]

# winget
identifier_form = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')
manifest_version_form = re.compile(r"^\d{1,5}(\.\d{1,5}){2}$")
required = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName", "License",
                      "ShortDescription", "ManifestType", "ManifestVersion"],
}
root = os.path.join(dist, "winget", "manifests")
folders = [d for d, _, files in os.walk(root) if files]
if check(len(folders) == 1, "winget: one folder of manifests, not %s" % folders):
    folder = folders[0]
    parts = os.path.relpath(folder, root).split(os.sep)
    identifier = ".".join(parts[1:-1])
    check(check(identifier_form.match(identifier), "winget: %r is no package identifier" % identifier) and
          parts[0] == identifier[0].lower() and parts[-1] == version,
          "winget: the folder %s is not <letter>/<Publisher>/<Name>/%s" % (os.path.relpath(folder, root), version))
    files = {"version": identifier + ".yaml", "installer": identifier + ".installer.yaml"}
    manifests = {}
    for kind, name in files.items():
        if check(os.path.isfile(os.path.join(folder, name)), "winget: no %s" % name):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                manifests[kind] = yaml.safe_load(f)
    locale = manifests.get("version", {}).get("DefaultLocale")
    name = "%s.locale.%s.yaml" % (identifier, locale)
    if check(os.path.isfile(os.path.join(folder, name)), "winget: no %s for the default locale" % name):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            manifests["defaultLocale"] = yaml.safe_load(f)
        check(manifests["defaultLocale"].get("PackageLocale") == locale, "winget: the locale file's PackageLocale")
    versions = set()
    for kind, manifest in manifests.items():
        missing = [field for field in required[kind] if not manifest.get(field)]
        check(not missing, "winget %s: missing %s" % (kind, missing))
        check(manifest.get("ManifestType") == kind, "winget %s: ManifestType %r" % (kind, manifest.get("ManifestType")))
        check(manifest_version_form.match(str(manifest.get("ManifestVersion"))), "winget %s: ManifestVersion" % kind)
        versions.add(manifest.get("ManifestVersion"))
        check(manifest.get("PackageIdentifier") == identifier, "winget %s: PackageIdentifier" % kind)
        check(manifest.get("PackageVersion") == version, "winget %s: PackageVersion" % kind)
    check(len(versions) == 1, "winget: the files' ManifestVersion differ: %s" % versions)
    setup = manifests.get("installer", {})
    installers = setup.get("Installers") or [{}]
    check(len(installers) == 1, "winget: one installer")
    entry = dict(setup, **installers[0])  # root fields are the defaults of each installer's
    for field in ("Architecture", "InstallerUrl", "InstallerSha256"):
        check(field in installers[0], "winget installer: no %s" % field)
    check(entry.get("InstallerType") == "nullsoft", "winget: InstallerType %r, not nullsoft" % entry.get("InstallerType"))
    check(entry.get("Scope") == "user", "winget: Scope %r, not user (the installer needs no administrator)" % entry.get("Scope"))
    check(entry.get("Architecture") in ("x86", "x64", "arm", "arm64", "neutral"), "winget: Architecture")
    url = str(entry.get("InstallerUrl"))
    check(re.match(r"^[Hh][Tt][Tt][Pp][Ss]?://.+$", url) and url.endswith("/" + installer),
          "winget: InstallerUrl %r is no URL of %s" % (url, installer))
    digest = str(entry.get("InstallerSha256"))
    check(re.fullmatch(r"[A-Fa-f0-9]{64}", digest) and digest.lower() == sha256(installer),
          "winget: InstallerSha256 is not the installer's")
    switches = entry.get("InstallerSwitches") or {}
    check(switches.get("Silent") == "/S" and switches.get("SilentWithProgress") == "/S",
          "winget: the silent switches %s are not NSIS's /S" % switches)
    check(switches.get("InstallLocation") in (None, "/D=<INSTALLPATH>"), "winget: InstallLocation")
    for mode in entry.get("InstallModes") or []:
        check(mode in ("interactive", "silent", "silentWithProgress"), "winget: InstallModes %r" % mode)
    for kind in manifests:
        with open(os.path.join(folder, files.get(kind, name)), encoding="utf-8") as f:
            first = f.readline().strip()
        check(first == "# yaml-language-server: $schema=https://aka.ms/winget-manifest.%s.%s.schema.json"
              % (kind, manifests[kind].get("ManifestVersion")), "winget %s: the schema line %r" % (kind, first))

# Scoop
path = os.path.join(dist, "scoop", "keyloom.json")
if check(os.path.isfile(path), "scoop: no scoop/keyloom.json"):
    with open(path, encoding="utf-8") as f:
        scoop = json.load(f)
    for field in ("version", "description", "homepage", "license", "url", "hash"):
        check(isinstance(scoop.get(field), str) and scoop[field], "scoop: no %s" % field)
    check(scoop.get("version") == version, "scoop: version")
    check(str(scoop.get("url")).startswith("https://") and str(scoop.get("url")).endswith("/" + archive),
          "scoop: url %r is not the zip's" % scoop.get("url"))
    digest = str(scoop.get("hash"))
    digest = digest[len("sha256:"):] if digest.startswith("sha256:") else digest
    check(re.fullmatch(r"[a-fA-F0-9]{64}", digest) and digest.lower() == sha256(archive), "scoop: hash is not the zip's")
    check(scoop.get("extract_dir") == top, "scoop: extract_dir %r, not the zip's folder %r" % (scoop.get("extract_dir"), top))
    persist = scoop.get("persist")
    persist = [persist] if isinstance(persist, str) else persist or []
    check("keyloom.ini" in persist, "scoop: keyloom.ini is not persisted")
    # A persisted name that does not exist is made a folder: the settings
    # file must be there before, copied from the bundled settings.
    pre = scoop.get("pre_install", "")
    pre = "\n".join(pre) if isinstance(pre, list) else pre
    check('Copy-Item "$dir\\default.ini" "$dir\\keyloom.ini"' in pre and "$persist_dir\\keyloom.ini" in pre,
          "scoop: pre_install does not make keyloom.ini from default.ini when none is persisted")
    check(top + "/default.ini" in entries, "scoop: the zip has no default.ini")
    for shortcut in scoop.get("shortcuts", []):
        check(isinstance(shortcut, list) and len(shortcut) >= 2 and top + "/" + shortcut[0] in entries,
              "scoop: the shortcut %s names no file of the zip" % shortcut)
    bins = scoop.get("bin", [])
    for program in [bins] if isinstance(bins, str) else bins:
        check(top + "/" + program in entries, "scoop: bin %s is not in the zip" % program)

for problem in problems:
    print("FAIL: " + problem)
if problems:
    sys.exit(1)
print("ok: the winget manifests of %s %s and the Scoop manifest describe %s and %s" % (identifier, version, installer, archive))
