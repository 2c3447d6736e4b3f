#include "text.h"

#include "controller/config/language.h"

namespace keyloom {

std::string UseLanguage(const std::string& setting) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0);
  const std::string language = klctl::ChooseLanguage(setting, Utf8FromUtf16(name));
  // The catalogs are the program's resources catalog_de, catalog_fr...
  // (tools/keyloom/CMakeLists.txt); English is the code's own.
  klctl::TCatalog catalog;
  const std::wstring resource = L"CATALOG_" + Utf16FromUtf8(language);
  if (HRSRC found = FindResourceW(nullptr, resource.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */)) {
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes != nullptr)
      catalog = klctl::ReadCatalog(std::string_view(static_cast<const char*>(bytes), SizeofResource(nullptr, found)));
  }
  klctl::UseCatalog(std::move(catalog));
  return language;
}

}  // namespace keyloom
