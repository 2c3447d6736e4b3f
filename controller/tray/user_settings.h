// Where the tray program keeps a user's settings, and how it makes them on
// the first start: %APPDATA%\Keyloom\keyloom.ini, a copy of the bundled
// settings, with each file they read from the program's folder copied
// beside it, so that the settings work from a read-only install folder and
// the user edits copies of their own. Pure logic over paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/config/settings.h"

namespace klctl {

struct TFileCopy {
  std::string From;
  std::string To;
};

struct TUserSettings {
  bool Portable = false;     // everything in the program's folder (PlanPortableSettings)
  std::string Folder;        // %APPDATA%\Keyloom
  std::string Path;          // Folder\keyloom.ini
  std::vector<TFileCopy> FirstStart;  // what a first start copies, the settings file first
};

// appData: the user's application data folder; bundled: the path of the
// settings file next to the program, read in context to learn which files
// it names. The bundled tables (the one of the system's code page and the
// Unicode table), which settings without tables of their own read from the
// program's folder, are read from there by the user's settings too, and are
// not copied.
TUserSettings PlanUserSettings(std::string_view appData, const std::string& bundled, const TSettingsContext& context);

// A portable copy: the program's folder (ending in a backslash) holds
// keyloom.ini, or the marker portable.txt, and everything stays there: the
// settings are that keyloom.ini, made from the bundled default.ini beside it
// when only the marker is there. Nothing goes to %APPDATA% or the registry.
inline constexpr char kPortableSettings[] = "keyloom.ini";
inline constexpr char kPortableMarker[] = "portable.txt";
TUserSettings PlanPortableSettings(const std::string& programFolder);

// The bundled compatibility file, beside default.ini, which default.ini
// names.
inline constexpr char kBundledCompatibility[] = "compat.ini";

// After an update: settings made before the release that shipped a
// compatibility file name none, and are given the bundled one by a line
// CompatibilityFile=compat.ini at the head of their [options] section (a new
// section at the end when they have none), in their own line ends. Nothing
// when the settings have a CompatibilityFile line at all: a file of the
// user's own, or CompatibilityFile= with no file, which names none on
// purpose.
std::optional<std::string> WithBundledCompatibility(std::string_view settings);

}  // namespace klctl
