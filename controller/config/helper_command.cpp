#include "controller/config/helper_command.h"

#include <charconv>
#include <cstdio>

namespace klctl {
namespace {

template <typename T>
bool ReadNumber(const std::string& text, int base, T& value) {
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value, base);
  return error == std::errc() && at == end && !text.empty();
}

}  // namespace

std::string HelperCommandLine(const std::string& program, const THelperArgs& args) {
  char options[128];
  std::snprintf(options, sizeof options, " --window %08X --controller %llu --ready %llu --stop %llu",
                static_cast<unsigned>(args.Window), static_cast<unsigned long long>(args.Controller),
                static_cast<unsigned long long>(args.Ready), static_cast<unsigned long long>(args.Stop));
  return "\"" + program + "\"" + options;
}

std::optional<THelperArgs> ParseHelperArgs(const std::vector<std::string>& args) {
  if (args.size() != 8) return std::nullopt;
  THelperArgs parsed;
  bool seen[4] = {};
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string& name = args[i];
    const std::string& value = args[i + 1];
    bool ok = false;
    int which = -1;
    if (name == "--window") which = 0, ok = ReadNumber(value, 16, parsed.Window);
    else if (name == "--controller") which = 1, ok = ReadNumber(value, 10, parsed.Controller);
    else if (name == "--ready") which = 2, ok = ReadNumber(value, 10, parsed.Ready);
    else if (name == "--stop") which = 3, ok = ReadNumber(value, 10, parsed.Stop);
    if (!ok || seen[which]) return std::nullopt;
    seen[which] = true;
  }
  return parsed;
}

std::string HelperFailure(std::uint32_t exitCode) {
  switch (exitCode) {
    case heBadCommand: return "it did not take its command line";
    case heNoLibrary: return "it could not load its library";
    case heNoHook: return "it could not install the keyboard hook (SetKeyboardHook returned 603)";
    case heBadHandles: return "the handles it was given are none it has";
    default: return "it ended with exit code " + std::to_string(exitCode);
  }
}

}  // namespace klctl
