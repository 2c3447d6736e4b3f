// Windows takes its text, paths above all, in UTF-16. The controller keeps
// text and every path in UTF-8, and hands the library bytes of the system's
// ANSI code page; these convert between the three.
#pragma once

#include <string>
#include <string_view>

namespace klctl {

std::wstring Utf16FromUtf8(std::string_view utf8);
std::wstring Utf16FromAnsi(std::string_view text);
std::string Utf8FromUtf16(std::wstring_view text);

}  // namespace klctl
