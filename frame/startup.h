// Start-up and shutdown of the library in each process that loads it, and the
// per-program compatibility value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/process.h"

namespace kl {

inline constexpr const char* kCompatSection = "Compatibility";
inline constexpr const char16_t* kWideCompatSection = u"Compatibility";
inline constexpr const char* kErrorClassName = "Exception";  // as the failure box names it

// DLL_PROCESS_ATTACH: maps the shared block, then reads this program's
// compatibility value; the Unicode block and the program's name wait for the
// rest of start-up (TProcess::StartupRest) where nothing at load needs them. On failure shows the error box, undoes what was done
// and returns false, so that Windows does not keep the library here.
bool ProcessAttach(TProcess& process);

// DLL_PROCESS_DETACH: runs the shutdown steps, the last registered first.
void ProcessDetach(TProcess& process);

// The image file name of the process that owns window (of this process when
// window has no owner), at most 260 characters, as the process list gives
// it; empty when not found. The list is walked for another process's window
// and for none; a window of this process is named from this process's image.
void ExeNameOfWindow(win::HWND window, char (&name)[kExePathMax + 1]);

// This process's image file name from its own module, as the process list
// gives it; false when the module's path cannot be had whole.
bool OwnExeName(char (&name)[kExePathMax + 1]);

// The settings file that the Unicode block's extension names in UTF-16, or
// where it names none, that IniPath names; false when that path is empty.
struct TSettingsFile {
  bool IsWide;
  char Ansi[kIniPathMax + 1];
  char16_t Wide[kWideIniPathMax + 1];
};
bool SettingsFileOf(const TProcess& process, TSettingsFile& file);

// The value of the program of exePath (its last part is the key) in file.
std::int32_t ReadCompatFlags(const TSettingsFile& file, const char* exePath);

// The value of this program in its settings file (SettingsFileOf); 0 where
// there is none.
std::int32_t ReadCompatFlags(const TProcess& process);

}  // namespace kl
