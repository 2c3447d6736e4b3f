#include "controller/tray/user_settings.h"

#include "controller/config/ascii_case.h"

namespace klctl {
namespace {

std::string Folded(std::string_view s) {
  std::string out;
  for (char c : s) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c == '/' ? '\\' : c;
  return out;
}

}  // namespace

TUserSettings PlanUserSettings(std::string_view appData, const std::string& bundled, const TSettingsContext& context) {
  std::string base(appData);
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  TUserSettings user;
  user.Folder = base + "\\Keyloom";
  user.Path = user.Folder + "\\keyloom.ini";
  user.FirstStart.push_back({bundled, user.Path});

  // The reader itself tells which files the bundled settings read: those in
  // the program's folder (or below it) go along under the same names.
  const std::string folder = bundled.substr(0, bundled.find_last_of("\\/") + 1);
  TSettingsContext recording = context;
  recording.ReadFile = [&](const std::string& path) -> std::optional<std::string> {
    std::optional<std::string> text = context.ReadFile(path);
    if (path != bundled && text && Folded(path).rfind(Folded(folder), 0) == 0)
      user.FirstStart.push_back({path, user.Folder + "\\" + path.substr(folder.size())});
    return text;
  };
  TSettingsResult result = LoadSettings(bundled, recording);
  if (result.Settings && result.Settings->TableBundled)
    std::erase_if(user.FirstStart, [&](const TFileCopy& copy) { return copy.From == result.Settings->TableFile; });
  if (result.Settings && result.Settings->UnicodeBundled)
    std::erase_if(user.FirstStart, [&](const TFileCopy& copy) { return copy.From == result.Settings->UnicodeFile; });
  return user;
}

TUserSettings PlanPortableSettings(const std::string& programFolder) {
  TUserSettings user;
  user.Portable = true;
  user.Folder = programFolder.substr(0, programFolder.find_last_not_of("\\/") + 1);
  user.Path = user.Folder + "\\" + kPortableSettings;
  user.FirstStart.push_back({user.Folder + "\\default.ini", user.Path});
  return user;
}

std::optional<std::string> WithBundledCompatibility(std::string_view settings) {
  const std::string_view eol = settings.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::string line = std::string("CompatibilityFile=") + kBundledCompatibility + std::string(eol);
  std::size_t optionsEnd = std::string_view::npos;  // just after the [options] header's line
  bool inOptions = false;
  for (std::size_t at = 0; at < settings.size();) {
    std::size_t end = settings.find('\n', at);
    end = end == std::string_view::npos ? settings.size() : end + 1;
    std::string_view text = settings.substr(at, end - at);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.starts_with("[")) {
      inOptions = Lower(text).starts_with("[options]");
      if (inOptions && optionsEnd == std::string_view::npos) optionsEnd = end;
    } else if (inOptions && !text.starts_with(";")) {
      const std::string key = Lower(text.substr(0, text.find('=')));
      if (key.substr(0, key.find_last_not_of(" \t") + 1) == "compatibilityfile") return std::nullopt;
    }
    at = end;
  }
  std::string out(settings);
  if (optionsEnd != std::string_view::npos) {
    // A header on the file's last line, without its line end, gets one.
    if (optionsEnd == out.size() && !out.ends_with("\n")) out += eol;
    out.insert(optionsEnd == settings.size() ? out.size() : optionsEnd, line);
    return out;
  }
  if (!out.empty() && !out.ends_with("\n")) out += eol;
  return out + "[options]" + std::string(eol) + line;
}

}  // namespace klctl
