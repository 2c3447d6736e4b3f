// The Sequences window's size. keyloom.exe keeps it in a small file of its
// own beside the user's keyloom.ini, window-size.txt:
//
//   ; keyloom.exe keeps the size of its Sequences window here, at 96 DPI.
//   SequencesSize=640x480
//
// at 96 DPI, so that it means the same on every monitor. An older
// keyloom.exe kept it in keyloom.ini itself, in a [window] section that it
// appended at the end, where a line the user added later was passed over;
// WithoutOldWindowSize takes it out of there. Pure logic over the files'
// bytes; names are case-insensitive, as the settings reader's are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace klctl {

inline constexpr char kWindowSizeFile[] = "window-size.txt";

struct TWindowSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TWindowSize&) const = default;
};

// Whether a size is one that is kept: 200 to 9999 wide, 150 to 9999 high.
bool IsKeptSize(TWindowSize size);

// The size file beside the settings file at settingsPath.
std::string WindowSizePath(std::string_view settingsPath);

// The size the size file's first SequencesSize line gives; nothing when
// there is none, or it is no kept size.
std::optional<TWindowSize> SizeIn(std::string_view sizeFile);

// The size file's text for size.
std::string SizeFileText(TWindowSize size);

// What an older keyloom.exe's [window] section leaves when it is taken out
// of the settings file: the size it held (nothing when none or no kept
// size), and the settings text without it.
struct TMovedSize {
  std::optional<TWindowSize> Size;
  std::string Settings;
};

// The settings text with its [window] sections' SequencesSize lines taken
// out; a section that held nothing else goes with its header and with the
// comment line (and the one blank line above it) that the older program
// wrote above it, so that a file it only appended to is as before. A section
// that holds other lines keeps its header: the reader then says where those
// lines are. Nothing when the text has no SequencesSize line in a [window]
// section. Every other byte stays (a UTF-8 mark too).
std::optional<TMovedSize> WithoutOldWindowSize(std::string_view settings);

}  // namespace klctl
