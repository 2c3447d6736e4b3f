// Starting with Windows: one value under the user's Run key, written and
// removed by the tray program's menu item.
#pragma once

#include <string>
#include <string_view>

namespace klctl {

// HKEY_CURRENT_USER\<kRunKey>, value kRunValue.
inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValue[] = L"Keyloom";

// The command line the value holds for the program at exePath: the path in
// quotes, since Windows reads an unquoted path with spaces as a program and
// its arguments ("C:\Program Files\..." would start C:\Program).
std::wstring RunCommand(std::wstring_view exePath);

// What choosing Start with Windows does to the value: nothing present
// (empty current) writes the command; any value removes it, as the item is
// shown checked whenever the value is present.
enum class TRunChange { rcWrite, rcRemove };
TRunChange RunToggle(std::wstring_view current);

}  // namespace klctl
