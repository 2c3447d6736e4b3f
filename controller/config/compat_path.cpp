#include "controller/config/compat_path.h"

#include "controller/config/settings.h"

namespace klctl {

TCompatPath CompatPathForms(const std::string& path, const TCodePage& page) {
  TCompatPath forms;
  forms.Wide = Utf16OfUtf8(path);
  std::size_t failedAt = 0;
  std::optional<std::string> ansi = Utf8ToPage(path, page, failedAt);
  if (ansi && ansi->size() <= kStoredIniPathMax) forms.Ansi = std::move(*ansi);
  return forms;
}

std::string CompatPathNote(const std::string& path, const TCompatPath& forms, bool wideStored, const TCodePage& page) {
  if (path.empty() || !forms.Ansi.empty() || wideStored) return {};
  return "the compatibility file \"" + path + "\" is read by no library: code page " +
         std::to_string(page.Number) + " (" + CodePageName(page.Number) + ") cannot spell its path in " +
         std::to_string(kStoredIniPathMax) + " bytes, and the library that holds the Unicode block takes no UTF-16 path";
}

}  // namespace klctl
