// The library's headers before the system's: these declare names that
// <windows.h> makes macros of.
#include "controller/low_level/low_level_path.h"
#include "engine/keystrokes.h"
#include "frame/startup.h"
#include "frame/token.h"

#include "controller/low_level/window_probe.h"

#include <algorithm>
#include <string_view>
#include <cstring>

#include "controller/library/integrity.h"

namespace klctl {
namespace {

// PROCESS_MITIGATION_POLICY's ProcessExtensionPointDisablePolicy, and the
// call, from Windows 8 on: looked up at run time.
constexpr int kExtensionPointDisablePolicy = 6;
using TGetMitigationPolicy = BOOL(WINAPI*)(HANDLE, int, PVOID, SIZE_T);

}  // namespace

void ReadWindowClass(HWND window, TWindowFacts& facts, TWindowEntry& entry) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  facts.Console = std::strcmp(name, "ConsoleWindowClass") == 0 || std::strcmp(name, "WineConsoleClass") == 0;
  // Windows Terminal's top-level window; its console is a hidden
  // PseudoConsoleWindow, and its keyboard focus a XAML input window that
  // takes SendInput's Unicode characters.
  facts.Terminal = std::strcmp(name, "CASCADIA_HOSTING_WINDOW_CLASS") == 0;
  DWORD pid = 0;
  entry.ThreadId = GetWindowThreadProcessId(window, &pid);
  entry.ProcessId = pid;
}

void ProbeProcess(const kl::TProcess& blocks, TWindowFacts& facts, TWindowEntry& entry,
                  std::map<std::string, std::int32_t>& values) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.ProcessId);
  if (process == nullptr) return;
  if (std::optional<std::uint32_t> level = kl::IntegrityOf(process)) {
    facts.Known = true;
    facts.Integrity = *level;
  }
  facts.AppContainer = kl::IsAppContainer(process);
  static const auto getPolicy = reinterpret_cast<TGetMitigationPolicy>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetProcessMitigationPolicy")));
  DWORD policy = 0;
  if (getPolicy != nullptr && getPolicy(process, kExtensionPointDisablePolicy, &policy, sizeof policy))
    facts.ExtensionPointsOff = (policy & 1) != 0;
  // The image's path in UTF-16, whatever folder it lies in; its file name in
  // the ANSI code page, as the process list gives it to the library.
  wchar_t path[1024] = {};
  DWORD size = sizeof path / sizeof path[0];
  if (QueryFullProcessImageNameW(process, 0, path, &size)) {
    const std::wstring_view image(path, size);
    const std::wstring_view file = image.substr(image.find_last_of(L"\\/") + 1);
    char name[kl::kExePathMax + 1] = {};
    const int length = WideCharToMultiByte(CP_ACP, 0, file.data(), static_cast<int>(file.size()), name,
                                           static_cast<int>(kl::kExePathMax), nullptr, nullptr);
    if (length > 0) std::memcpy(entry.ExeName, name, static_cast<std::size_t>(length));
  }
  CloseHandle(process);
  const auto known = values.find(entry.ExeName);
  if (known != values.end()) {
    facts.Compat = known->second;
    return;
  }
  kl::TProcess reader;
  reader.Block = blocks.Block;
  reader.UnicodeExtension = blocks.UnicodeExtension;
  std::memcpy(reader.TargetExePath, entry.ExeName, sizeof reader.TargetExePath);
  facts.Compat = kl::ReadCompatFlags(reader);
  values.emplace(entry.ExeName, facts.Compat);
}

}  // namespace klctl
