#include "controller/config/language.h"

#include "controller/config/ascii_case.h"

namespace klctl {
namespace {

bool Known(std::string_view name) {
  for (const char* language : kLanguages)
    if (name == language) return true;
  return false;
}

}  // namespace

std::string ChooseLanguage(std::string_view setting, std::string_view display) {
  const std::string chosen = Lower(setting);
  if (Known(chosen)) return chosen;
  // "de-DE", "de_AT", "es-419": the language before the region.
  const std::string shown = Lower(display.substr(0, display.find_first_of("-_")));
  return Known(shown) ? shown : "en";
}

bool IsLanguageSetting(std::string_view value) {
  const std::string name = Lower(value);
  return name == "auto" || Known(name);
}

}  // namespace klctl
