#include "tools/keyloom-table/compose_file.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "controller/config/whole_file.h"

namespace kl::table {
namespace {

std::string SystemDir() {
  const char* dir = std::getenv("XLOCALEDIR");
  // A variable that is set but empty counts as not set.
  return dir && *dir ? dir : "/usr/share/X11/locale";
}

klctl::TComposeSystem ThisSystem() {
  klctl::TComposeSystem system;
  system.ReadFile = [](const std::string& path, std::string& error) { return klctl::ReadWholeFile(path, &error); };
  system.KeysymFromName = [](const std::string& name) -> std::uint32_t {
    return xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
  };
  system.KeysymToUtf32 = [](std::uint32_t keysym) -> std::uint32_t { return xkb_keysym_to_utf32(keysym); };
  if (const char* home = std::getenv("HOME")) system.Home = home;
  system.SystemDir = SystemDir();
  system.LocaleFile = SystemDir() + "/en_US.UTF-8/Compose";
  system.IsAbsolute = [](const std::string& path) { return !path.empty() && path[0] == '/'; };
  return system;
}

}  // namespace

TComposeFile ReadComposeFile(const std::string& path) { return klctl::ReadComposeFile(path, ThisSystem()); }

std::optional<std::string> LocaleComposeFile(const std::string& locale, std::string& error) {
  std::string index = SystemDir() + "/compose.dir";
  auto text = klctl::ReadWholeFile(index, &error);
  if (!text) {
    error = "cannot read " + index + ": " + error;
    return std::nullopt;
  }
  // Lines "<file>[:] <locale>"; the first line for the locale counts.
  std::string_view all = *text;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = std::min(all.find('\n', start), all.size());
    std::string_view line = all.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::size_t gap = line.find_first_of(" \t");
    if (gap == std::string_view::npos) continue;
    std::string_view file = line.substr(0, gap), name = line.substr(gap);
    while (!name.empty() && (name[0] == ' ' || name[0] == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r')) name.remove_suffix(1);
    if (!file.empty() && file.back() == ':') file.remove_suffix(1);
    if (name == locale) return SystemDir() + "/" + std::string(file);
  }
  error = index + " names no Compose file for the locale " + locale;
  return std::nullopt;
}

}  // namespace kl::table
