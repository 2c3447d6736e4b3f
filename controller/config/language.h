// Which language keyloom.exe speaks: the one chosen in the settings
// (Language= under [options]), or with auto the user's Windows display
// language when a catalog of it is built in, else English. Pure logic over
// language names.
#pragma once

#include <string>
#include <string_view>

namespace klctl {

// The languages of the catalogs built into keyloom.exe (po/LINGUAS) and
// English, the language of the code, as ISO 639-1 names.
inline constexpr const char* kLanguages[] = {"en", "de", "es", "fr", "pl"};

// setting: Language= as read ("auto", or one of kLanguages); display: the
// Windows display language as Windows names it ("de-DE", "pt-BR", "fr").
// Returns one of kLanguages.
std::string ChooseLanguage(std::string_view setting, std::string_view display);

// true when value is a language the setting takes: auto or one of kLanguages,
// in either case.
bool IsLanguageSetting(std::string_view value);

}  // namespace klctl
