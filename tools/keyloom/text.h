// The program's text: UTF-8 in the shared code and the catalogs, UTF-16 in
// its windows; and the translation of an English text for a window.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "controller/library/utf16.h"
#include "controller/tray/catalog.h"

namespace keyloom {

// Paths are UTF-8 too; text in the system's code page (the one the library
// types in) is widened with Utf16FromAnsi.
using klctl::Utf16FromAnsi;
using klctl::Utf16FromUtf8;
using klctl::Utf8FromUtf16;

// The translation of an English text, as the windows take it. xgettext
// finds the texts by this name too (po/update-template.sh).
inline std::wstring TrW(const char* english) { return Utf16FromUtf8(klctl::Tr(english)); }

// The catalog of the language chosen (Language= in the settings, "auto" for
// the Windows display language) taken into use from the program's
// resources; returns the language's name.
std::string UseLanguage(const std::string& setting);

}  // namespace keyloom
