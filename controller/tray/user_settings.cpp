#include "controller/tray/user_settings.h"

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

}  // namespace klctl
