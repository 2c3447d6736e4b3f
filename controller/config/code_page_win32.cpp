// The Windows conversions: MultiByteToWideChar and WideCharToMultiByte, as
// every program of the system converts its ANSI text.
#include <windows.h>

#include "controller/config/code_page.h"

namespace klctl {
namespace {

std::optional<std::wstring> ToWide(UINT page, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  int size = static_cast<int>(bytes.size());
  int length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
  return wide;
}

// No best fit (an ł must not become an l), and a report of every character
// the page lacks. Neither may be asked for UTF-8 itself.
std::optional<std::string> FromWide(UINT page, const std::wstring& wide) {
  if (wide.empty()) return std::string();
  bool utf8 = page == CP_UTF8;
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lost = FALSE;
  int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(page, flags, wide.data(), size, nullptr, 0, nullptr, utf8 ? nullptr : &lost);
  if (length <= 0 || lost) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(page, flags, wide.data(), size, bytes.data(), length, nullptr, utf8 ? nullptr : &lost);
  if (lost) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> SystemUtf8ToPage(unsigned number, std::string_view utf8) {
  std::optional<std::wstring> wide = ToWide(CP_UTF8, utf8);
  if (!wide) return std::nullopt;
  std::optional<std::string> bytes = FromWide(number, *wide);
  // A round trip that gives other characters lost something on the way.
  if (!bytes || ToWide(number, *bytes) != wide) return std::nullopt;
  return bytes;
}

std::optional<std::string> SystemPageToUtf8(unsigned number, std::string_view bytes) {
  std::optional<std::wstring> wide = ToWide(number, bytes);
  if (!wide) return std::nullopt;
  return FromWide(CP_UTF8, *wide);
}

}  // namespace klctl
