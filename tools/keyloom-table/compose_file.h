// The table tool's Compose files: the reader of controller/config/compose_file.h
// on this system, with libxkbcommon's keysyms and the system's Compose
// directory.
#pragma once

#include <optional>
#include <string>

#include "controller/config/compose_file.h"

namespace kl::table {

using klctl::TComposeFile;
using klctl::TComposePair;
using klctl::TDiagnostic;

// Reads path and what it includes. Include paths expand %H ($HOME), %S (the
// system's Compose directory: $XLOCALEDIR, or /usr/share/X11/locale), %L
// (%S/en_US.UTF-8/Compose, the Compose file of the US locale the tables are
// made for) and %%; a relative path is taken from the including file's folder.
TComposeFile ReadComposeFile(const std::string& path);

// The Compose file that the system's Compose directory names for a locale
// (pl_PL.UTF-8 -> %S/en_US.UTF-8/Compose, cs_CZ.UTF-8 -> its own), from its
// compose.dir; none, with the reason in error, when it names none.
std::optional<std::string> LocaleComposeFile(const std::string& locale, std::string& error);

}  // namespace kl::table
