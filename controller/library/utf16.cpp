#include "controller/library/utf16.h"

#include <windows.h>

namespace klctl {
namespace {

std::wstring Widened(UINT page, std::string_view text) {
  if (text.empty()) return L"";
  int n = MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace

std::wstring Utf16FromUtf8(std::string_view utf8) { return Widened(CP_UTF8, utf8); }
std::wstring Utf16FromAnsi(std::string_view text) { return Widened(CP_ACP, text); }

std::string Utf8FromUtf16(std::wstring_view text) {
  if (text.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace klctl
