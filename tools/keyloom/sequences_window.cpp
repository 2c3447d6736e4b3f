// The library's headers before the system's: these declare names that
// <windows.h> makes macros of.
#include "controller/low_level/system_playback.h"
#include "controller/low_level/typed_macro.h"
#include "engine/unicode_output.h"

#include "sequences_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "controller/library/files.h"
#include "controller/tray/compose_key_name.h"
#include "controller/tray/sequence_list.h"
#include "controller/tray/window_size.h"
#include "dpi.h"
#include "icons.h"
#include "pump_thread.h"
#include "sequence_editor.h"
#include "text.h"
#include "window_names.h"

namespace keyloom {
namespace {

// Sizes at 96 DPI; the window scales them to its own.
constexpr int kMargin = 8;
constexpr int kGap = 6;
constexpr SIZE kDefaultSize = {600, 520};
constexpr SIZE kMinimumSize = {360, 300};
constexpr int kCharacterPercent = 400;  // the selected character, drawn this much larger than the text
constexpr int kTypesPercent = 150;      // the Types column's characters, large enough to tell marks apart
constexpr int kCellPadding = 14;        // a column's room beside its widest text
constexpr int kRowPadding = 2;          // a row's room above and below its characters
// The Types and What columns take at most these shares of the list (in
// percent; their texts can be long, a macro's or a command's), so that the
// names stay in sight. A cut text is whole in the details under the list.
constexpr int kTypesShare = 25;
constexpr int kWhatShare = 30;
constexpr int kColumns = 4;

struct TSequencesWindow {
  HWND Window = nullptr;
  HWND Label = nullptr;
  HWND Search = nullptr;
  HWND Rule = nullptr;       // under the search box: how to type any character by its code point
  HWND List = nullptr;
  HWND Character = nullptr;  // the selected row's character, large
  HWND Details = nullptr;    // the selected row in full, or why nothing is listed
  HWND Type = nullptr;
  HWND Copy = nullptr;
  HWND Mine = nullptr;    // the filter: the user's own sequences alone
  HWND Add = nullptr;
  HWND Edit = nullptr;
  HWND Delete = nullptr;
  HWND Focus = nullptr;     // the control that had the focus when the window was left
  HWND Previous = nullptr;  // the window in front before the list was opened: where a row is typed
  HWND CameFrom = nullptr;  // the window where the keys that opened the list were typed: Esc goes back there
  bool Placed = false;      // the window has its place: where it opened first, or where the user left it
  UINT Dpi = 96;
  HFONT Font = nullptr;
  HFONT BigFont = nullptr;
  HFONT TypesFont = nullptr;       // the Types column's
  HIMAGELIST RowHeight = nullptr;  // an empty picture as tall as a row: the list's rows take its height
  int Widths[kColumns] = {};       // each column's widest text, measured once per list and font
  std::vector<klctl::TSequenceRow> Rows;
  std::vector<klctl::TMacro> Macros;  // the settings' macros, in the order of their rows
  std::uint32_t CodePoints[256] = {};  // of each byte of the system's code page
  std::string CompatibilityFile;       // the settings' Compatibility values, which a macro plays by
  std::vector<std::size_t> Shown;  // indexes into Rows that the search keeps
  std::wstring Cell;               // the text last handed to the list
  klctl::TSettings Settings;       // those the list was made from, for the editor
  const klctl::TCodePage* Page = nullptr;
} gSequences;

// Where a row is typed from: a thread of its own, since typing waits for the
// target to come to the front and through a macro's pauses.
TPumpThread gPlayer;
// Set on the player's thread when the system refused what a row typed; read
// on the window's, for About.
std::atomic<bool> gRefused{false};

// A character's code point, so that look-alikes can be told apart (utf8: one
// character, which UTF-16 may hold as a surrogate pair).
std::wstring CodeOf(const std::string& utf8) {
  const std::wstring c = Utf16FromUtf8(utf8);
  unsigned cp = c.empty() ? 0u : static_cast<unsigned>(c[0]);
  if (c.size() >= 2 && cp >= 0xD800 && cp < 0xDC00) cp = 0x10000 + ((cp - 0xD800) << 10) + (c[1] - 0xDC00);
  wchar_t code[16];
  wsprintfW(code, L"U+%04X", cp);
  return cp < 0x20 || cp == 0x7F ? std::wstring(code) + L", " + TrW("a control character") : code;
}

// The list's third column: what a row is, beyond what it types; a
// character's code point first (a text of several, or none, has no one).
std::wstring WhatOf(const klctl::TSequenceRow& row) {
  if (row.Kind != klctl::TRowKind::rkCharacter) return Utf16FromUtf8(row.What);
  const bool one = klctl::CodePointOfUtf8(row.Types).has_value();
  if (!one) return Utf16FromUtf8(row.What);
  return row.What.empty() ? CodeOf(row.Types) : CodeOf(row.Types) + L", " + Utf16FromUtf8(row.What);
}

std::wstring CellOf(const klctl::TSequenceRow& row, int column) {
  switch (column) {
    case 0: return Utf16FromUtf8(row.Keys);
    case 1: return Utf16FromUtf8(row.Types);
    case 3: return Utf16FromUtf8(row.Name);
    default: return WhatOf(row);
  }
}

const klctl::TSequenceRow* Selected() {
  const int item = ListView_GetNextItem(gSequences.List, -1, LVNI_SELECTED);
  if (item < 0 || static_cast<std::size_t>(item) >= gSequences.Shown.size()) return nullptr;
  return &gSequences.Rows[gSequences.Shown[item]];
}

// The macro a row of the list plays (the macros' rows are in file order).
const klctl::TMacro* MacroOf(const klctl::TSequenceRow& row) {
  if (row.Kind != klctl::TRowKind::rkMacro) return nullptr;
  const std::size_t first = klctl::FirstMacroRow(gSequences.Rows), at = static_cast<std::size_t>(&row - gSequences.Rows.data());
  return at >= first && at - first < gSequences.Macros.size() ? &gSequences.Macros[at - first] : nullptr;
}

// A row acts when it types something: a character, or a macro's text.
bool Acts(const klctl::TSequenceRow* row) { return row != nullptr && row->Kind != klctl::TRowKind::rkCommand; }

// The details under the list: the selected row in full (no column cuts it
// there), or, when the search keeps nothing, that nothing matches.
void ShowDetails() {
  const klctl::TSequenceRow* row = Selected();
  std::wstring character, details;
  if (gSequences.Shown.empty()) {
    wchar_t query[256] = {};
    GetWindowTextW(gSequences.Search, query, 256);
    details = Utf16FromUtf8(klctl::Format(klctl::Tr("No sequence matches \xE2\x80\x9C%s\xE2\x80\x9D."), {Utf8FromUtf16(query)}));
  } else if (row != nullptr) {
    if (row->Kind == klctl::TRowKind::rkCharacter) character = Utf16FromUtf8(row->Types);
    details = Utf16FromUtf8(klctl::SequenceGesture(gSequences.Settings.ComposeKey, *row));
    if (row->Kind == klctl::TRowKind::rkCharacter) details += L" (" + WhatOf(*row) + L")";
  }
  SetWindowTextW(gSequences.Character, character.c_str());
  SetWindowTextW(gSequences.Details, details.c_str());
  EnableWindow(gSequences.Type, Acts(row));
  EnableWindow(gSequences.Copy, Acts(row));
  // Only a sequence of the user's compose.txt can be edited here.
  const bool own = row != nullptr && row->Own && row->OwnLine > 0;
  EnableWindow(gSequences.Add, !gSequences.Settings.OwnComposeFile.empty());
  EnableWindow(gSequences.Edit, own);
  EnableWindow(gSequences.Delete, own);
}

// A character row's character is drawn large; a macro's text is not.
bool IsLarge(const klctl::TSequenceRow& row) { return row.Kind == klctl::TRowKind::rkCharacter; }

// The width of the widest text of a column, its heading included, at the
// font the column is drawn in.
int ContentWidth(int column, const wchar_t* heading) {
  HDC dc = GetDC(gSequences.List);
  HGDIOBJ old = SelectObject(dc, gSequences.Font);
  auto width = [&](const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
  };
  int widest = width(heading);
  for (const klctl::TSequenceRow& row : gSequences.Rows) {
    SelectObject(dc, column == 1 && IsLarge(row) ? gSequences.TypesFont : gSequences.Font);
    widest = std::max(widest, width(CellOf(row, column)));
  }
  SelectObject(dc, old);
  ReleaseDC(gSequences.List, dc);
  return widest + Scaled(kCellPadding, gSequences.Dpi);
}

const wchar_t* const* Headings() {
  static std::wstring texts[kColumns];
  texts[0] = TrW("Keys");
  texts[1] = TrW("Types");
  texts[2] = TrW("What");
  texts[3] = TrW("Name");
  static const wchar_t* pointers[kColumns];
  for (int i = 0; i < kColumns; ++i) pointers[i] = texts[i].c_str();
  return pointers;
}

// The columns' widest texts, once for each list, font and language.
void MeasureColumns() {
  if (gSequences.List == nullptr) return;
  const wchar_t* const* headings = Headings();
  for (int i = 0; i < kColumns; ++i) gSequences.Widths[i] = ContentWidth(i, headings[i]);
}

// The keys as wide as their widest text; the characters and What as wide
// as theirs up to their shares of the list; the names take what room is
// left.
void SizeColumns() {
  RECT r;
  GetClientRect(gSequences.List, &r);
  const int room = std::max(0, static_cast<int>(r.right) - MetricFor(SM_CXVSCROLL, gSequences.Dpi));
  const int* widths = gSequences.Widths;
  const int least = Scaled(80, gSequences.Dpi);  // room for a heading and the start of a text
  const int types = std::min(widths[1], std::max(room * kTypesShare / 100, least));
  const int what = std::min(widths[2], std::max(room * kWhatShare / 100, least));
  const int name = std::max(room - widths[0] - types - what, least);
  const int sized[kColumns] = {widths[0], types, what, name};
  for (int i = 0; i < kColumns; ++i) ListView_SetColumnWidth(gSequences.List, i, sized[i]);
}

int TextHeight(HFONT font) {
  HDC dc = GetDC(gSequences.Window);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(gSequences.Window, dc);
  return metrics.tmHeight;
}

int TextWidth(HWND control) {
  wchar_t text[256] = {};
  const int length = GetWindowTextW(control, text, 256);
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, gSequences.Font);
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, text, length, &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return r.right;
}

// The height the rule's line takes at width: one line, or two where the
// window is narrow.
int RuleHeight(int width) {
  wchar_t text[512] = {};
  const int length = GetWindowTextW(gSequences.Rule, text, 512);
  HDC dc = GetDC(gSequences.Rule);
  HGDIOBJ old = SelectObject(dc, gSequences.Font);
  RECT r{0, 0, std::max(width, 1), 0};
  DrawTextW(dc, text, length, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(gSequences.Rule, dc);
  return r.bottom;
}

// Every part from the client area's size: the search box and the rule's
// line at the top, the selected row's character, details and buttons at the
// bottom, the list between them taking what is left. Called at each size,
// DPI and language; a minimized window keeps its parts where they were.
void Layout() {
  RECT r;
  GetClientRect(gSequences.Window, &r);
  if (IsIconic(gSequences.Window) || r.right <= 0 || r.bottom <= 0) return;
  const UINT dpi = gSequences.Dpi;
  const int margin = Scaled(kMargin, dpi), gap = Scaled(kGap, dpi);
  const int width = r.right - 2 * margin;
  const int line = TextHeight(gSequences.Font), field = line + Scaled(8, dpi);
  const int labelWidth = TextWidth(gSequences.Label);
  HDWP moves = BeginDeferWindowPos(kColumns + 5);
  auto place = [&](HWND control, int x, int y, int w, int h) {
    if (moves != nullptr)
      moves = DeferWindowPos(moves, control, nullptr, x, y, std::max(w, 0), std::max(h, 0), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(gSequences.Label, margin, margin + (field - line) / 2, labelWidth, line);
  place(gSequences.Search, margin + labelWidth + gap, margin, width - labelWidth - gap, field);
  const int ruleTop = margin + field + gap, ruleHeight = RuleHeight(width);
  place(gSequences.Rule, margin, ruleTop, width, ruleHeight);

  // Under the list: the character, large, beside the details and the buttons.
  const int big = TextHeight(gSequences.BigFont);
  const int button = line + Scaled(10, dpi);
  const int bottom = std::max(big, 3 * line + gap + button);
  const int buttonWidth = std::max({TextWidth(gSequences.Type), TextWidth(gSequences.Copy), Scaled(60, dpi)}) + Scaled(24, dpi);
  const int bottomTop = r.bottom - margin - bottom;
  const int characterWidth = big * 3 / 2;
  place(gSequences.Character, margin, bottomTop, characterWidth, big);
  const int detailsLeft = margin + characterWidth + gap;
  place(gSequences.Details, detailsLeft, bottomTop, r.right - margin - detailsLeft, bottom - button - gap);
  place(gSequences.Type, detailsLeft, r.bottom - margin - button, buttonWidth, button);
  place(gSequences.Copy, detailsLeft + buttonWidth + gap, r.bottom - margin - button, buttonWidth, button);

  // Under the rule: the filter of the user's own sequences, and the buttons
  // that add, edit and delete them, each as wide as its text.
  const int ownTop = ruleTop + ruleHeight + gap;
  const int box = MetricFor(SM_CXMENUCHECK, dpi) + Scaled(8, dpi);
  place(gSequences.Mine, margin, ownTop + (button - line) / 2, TextWidth(gSequences.Mine) + box, line);
  int right = r.right - margin;
  for (HWND control : {gSequences.Delete, gSequences.Edit, gSequences.Add}) {
    const int w = std::max(TextWidth(control), Scaled(40, dpi)) + Scaled(24, dpi);
    right -= w;
    place(control, right, ownTop, w, button);
    right -= gap;
  }
  const int top = ownTop + button + gap;
  place(gSequences.List, margin, top, width, bottomTop - gap - top);
  if (moves != nullptr) EndDeferWindowPos(moves);
  SizeColumns();
  // The parts are drawn anew where they now are, the window's background
  // under them included.
  RedrawWindow(gSequences.Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The fonts of the window's DPI: the message font for every control, and
// the large one for the character.
void MakeFonts() {
  for (HFONT font : {gSequences.Font, gSequences.BigFont, gSequences.TypesFont})
    if (font != nullptr) DeleteObject(font);
  gSequences.Font = MessageFontFor(gSequences.Dpi);
  gSequences.BigFont = MessageFontFor(gSequences.Dpi, kCharacterPercent);
  gSequences.TypesFont = MessageFontFor(gSequences.Dpi, kTypesPercent);
  for (HWND control : {gSequences.Label, gSequences.Search, gSequences.Rule, gSequences.List, gSequences.Details,
                       gSequences.Type, gSequences.Copy, gSequences.Mine, gSequences.Add, gSequences.Edit, gSequences.Delete})
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(gSequences.Font), FALSE);
  SendMessageW(gSequences.Character, WM_SETFONT, reinterpret_cast<WPARAM>(gSequences.BigFont), FALSE);
  // The list's rows follow its font; the header is told on its own.
  SendMessageW(ListView_GetHeader(gSequences.List), WM_SETFONT, reinterpret_cast<WPARAM>(gSequences.Font), TRUE);
  // The rows as tall as the Types column's characters: a list view makes
  // its rows as tall as its font or its small pictures, whichever is taller,
  // and the list has a picture list of one empty picture for that.
  const int rowHeight = TextHeight(gSequences.TypesFont) + Scaled(kRowPadding, gSequences.Dpi);
  HIMAGELIST old = gSequences.RowHeight;
  gSequences.RowHeight = ImageList_Create(1, rowHeight, ILC_COLOR32, 1, 0);
  ListView_SetImageList(gSequences.List, gSequences.RowHeight, LVSIL_SMALL);
  if (old != nullptr) ImageList_Destroy(old);
  MeasureColumns();
}

void Filter() {
  wchar_t text[256] = {};
  GetWindowTextW(gSequences.Search, text, 256);
  const bool mine = SendMessageW(gSequences.Mine, BM_GETCHECK, 0, 0) == BST_CHECKED;
  gSequences.Shown = klctl::SearchRows(gSequences.Rows, Utf8FromUtf16(text), mine);
  ListView_SetItemCountEx(gSequences.List, static_cast<int>(gSequences.Shown.size()), 0);
  InvalidateRect(gSequences.List, nullptr, TRUE);
  if (!gSequences.Shown.empty()) ListView_SetItemState(gSequences.List, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ShowDetails();
}

// The size is kept at 96 DPI, so that it means the same on every monitor,
// in a file of its own beside the user's settings (controller/tray/window_size.h),
// written only when it changed. A file that cannot be read or written keeps
// none.
std::string SizeFile;

void SaveSize() {
  RECT r;
  if (SizeFile.empty() || IsIconic(gSequences.Window) || !GetWindowRect(gSequences.Window, &r)) return;
  const klctl::TWindowSize size{MulDiv(r.right - r.left, 96, gSequences.Dpi), MulDiv(r.bottom - r.top, 96, gSequences.Dpi)};
  if (!klctl::IsKeptSize(size)) return;
  const std::optional<std::string> text = klctl::ReadWholeFile(SizeFile);
  if (text && klctl::SizeIn(*text) == size) return;
  klctl::WriteWholeFile(SizeFile, klctl::SizeFileText(size));
}

SIZE SavedSize() {
  const std::optional<std::string> text = klctl::ReadWholeFile(SizeFile);
  const std::optional<klctl::TWindowSize> kept = text ? klctl::SizeIn(*text) : std::nullopt;
  const SIZE size = kept ? SIZE{kept->Width, kept->Height} : kDefaultSize;
  return {Scaled(size.cx, gSequences.Dpi), Scaled(size.cy, gSequences.Dpi)};
}

// An older keyloom.exe kept the size in a [window] section of the settings
// file itself: it moves into the size file (unless that has one already),
// and the section leaves the settings, in place, so that a line the user
// adds at the end lands where the user put it. Done before the settings are
// first read.
void MoveOldSize(const std::string& settingsFile) {
  const std::optional<std::string> settings = klctl::ReadWholeFile(settingsFile);
  if (!settings) return;
  const std::optional<klctl::TMovedSize> moved = klctl::WithoutOldWindowSize(*settings);
  if (!moved) return;
  const std::optional<std::string> kept = klctl::ReadWholeFile(SizeFile);
  if (moved->Size && !(kept && klctl::SizeIn(*kept)) && !klctl::WriteWholeFile(SizeFile, klctl::SizeFileText(*moved->Size)))
    return;  // the size stays where it was rather than be lost
  klctl::WriteInPlace(settingsFile, moved->Settings);
}

// Closing hides the window; the window where the keys that opened it were
// typed gets the keyboard back, if this one had it (Windows would otherwise
// leave it to no window).
void Hide() {
  SaveSize();
  const bool front = GetForegroundWindow() == gSequences.Window;
  ShowWindow(gSequences.Window, SW_HIDE);
  HWND back = gSequences.CameFrom;
  gSequences.CameFrom = nullptr;
  if (front && back != nullptr && IsWindow(back) && IsWindowVisible(back)) SetForegroundWindow(back);
}

// What a row types, as the clipboard takes it: its character, or the
// characters its macro types in a program without Compatibility bits.
std::wstring TextOf(const klctl::TSequenceRow& row) {
  if (row.Kind == klctl::TRowKind::rkCharacter) return Utf16FromUtf8(row.Types);
  std::wstring text;
  if (const klctl::TMacro* macro = MacroOf(row))
    for (const klctl::TStep& step : klctl::MacroTypingSteps(macro->Text, 0, gSequences.CodePoints)) {
      std::uint16_t units[2];
      if (step.Kind == klctl::TStep::sText)
        for (int i = 0, n = kl::Utf16Of(step.Value, units); i < n; ++i) text += static_cast<wchar_t>(units[i]);
    }
  return text;
}

void CopySelected() {
  const klctl::TSequenceRow* row = Selected();
  if (!Acts(row) || !OpenClipboard(gSequences.Window)) return;
  const std::wstring text = TextOf(*row);
  EmptyClipboard();
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
    if (void* bytes = GlobalLock(memory)) {
      std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(bytes));
      GlobalUnlock(memory);
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

// What a row types, taken from the list when it is chosen: the list may be
// made anew (a reload) while it plays.
struct TChosenRow {
  std::string Character;   // a character's row: what it types, in UTF-8
  std::string MacroText;   // a macro's row: its encoded text
  std::string CompatibilityFile;
  std::uint32_t CodePoints[256] = {};
};

// On the player's thread: brings target to the front and types the row into
// it, through the low-level path's playback: each step only while target is
// in front (once another window is, the rest is dropped), a macro's pause in
// slices with a look at the window in front after each, and the system's
// refusal of the input noted for About.
void Play(HWND target, const TChosenRow& row) {
  SetForegroundWindow(target);
  for (int waited = 0; GetForegroundWindow() != target && waited < 1000; waited += 20) Sleep(20);
  std::vector<klctl::TStep> steps = {klctl::ReleaseOfNoKey()};
  const klctl::TWindow window = reinterpret_cast<klctl::TWindow>(target);
  const std::vector<klctl::TStep> typed =
      row.MacroText.empty()
          ? klctl::TextTypingSteps(row.Character)
          : klctl::MacroTypingSteps(row.MacroText, klctl::CompatibilityOfWindow(row.CompatibilityFile, window),
                                    row.CodePoints);
  steps.insert(steps.end(), typed.begin(), typed.end());
  klctl::TTypedSteps source(std::move(steps), window);
  klctl::TSystemPlayback system({.OnRefused = [] { gRefused = true; }});
  klctl::TPlaybackState state;
  klctl::PlayWaiting(source, system, state, klctl::KeyScanHere);
  // For the tests: the rows played to their end, typed or dropped.
  static UINT_PTR played = 0;
  SetPropW(gSequences.Window, kPlayedProperty, reinterpret_cast<HANDLE>(++played));
}

// Types the selected row into the window that was in front before the list
// opened, and closes the list: its character, or its macro as the library
// plays it in that program (its Compatibility value included). It is typed
// on the player's thread, which waits for the target to come to the front and
// through the macro's pauses while this window's thread goes on.
void TypeSelected() {
  const klctl::TSequenceRow* row = Selected();
  if (!Acts(row)) return;
  TChosenRow chosen;
  if (row->Kind == klctl::TRowKind::rkCharacter) {
    chosen.Character = row->Types;
  } else if (const klctl::TMacro* macro = MacroOf(*row)) {
    chosen.MacroText = macro->Text;
  } else {
    return;
  }
  chosen.CompatibilityFile = gSequences.CompatibilityFile;
  std::copy(std::begin(gSequences.CodePoints), std::end(gSequences.CodePoints), chosen.CodePoints);
  Hide();
  HWND target = gSequences.Previous;
  if (target == nullptr || !IsWindow(target)) return;
  RunOn(gPlayer, [target, chosen = std::move(chosen)] { Play(target, chosen); });
}

// The user's own sequences: a new one, picked from the list (the selected
// character is what it types, until the user types another), or the
// selected one edited or deleted in the user's file. The tray's watch of the
// folder reads the settings again after the file is written.
void AddOwn() {
  if (gSequences.Page == nullptr) return;
  const klctl::TSequenceRow* row = Selected();
  const std::string types = row != nullptr && row->Kind == klctl::TRowKind::rkCharacter ? row->Types : "";
  OpenSequenceEditor(gSequences.Settings, *gSequences.Page, "", types, 0);
}

void EditOwn() {
  const klctl::TSequenceRow* row = Selected();
  if (row == nullptr || !row->Own || row->OwnLine <= 0 || gSequences.Page == nullptr) return;
  OpenSequenceEditor(gSequences.Settings, *gSequences.Page, row->Keys, row->Types, row->OwnLine);
}

void DeleteOwn() {
  const klctl::TSequenceRow* row = Selected();
  if (row == nullptr || !row->Own || row->OwnLine <= 0) return;
  DeleteOwnSequence(gSequences.Settings.OwnComposeFile, row->OwnLine);
}

// The list's menu, at the mouse or, from the keyboard, at the selected row.
void ShowRowMenu(LPARAM at) {
  const klctl::TSequenceRow* row = Selected();
  if (!Acts(row)) return;
  POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  if (at == -1) {
    RECT item{};
    ListView_GetItemRect(gSequences.List, ListView_GetNextItem(gSequences.List, -1, LVNI_SELECTED), &item, LVIR_LABEL);
    p = {item.left, item.bottom};
    ClientToScreen(gSequences.List, &p);
  }
  HMENU menu = CreatePopupMenu();
  const std::wstring type = TrW("&Type it"), copy = TrW("&Copy");
  AppendMenuW(menu, MF_STRING, kTypeId, type.c_str());
  AppendMenuW(menu, MF_STRING, kCopyId, copy.c_str());
  SetMenuDefaultItem(menu, kTypeId, FALSE);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, gSequences.Window, nullptr);
  DestroyMenu(menu);
}

LRESULT OnNotify(NMHDR* header) {
  if (header->idFrom != kListId) return 0;
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
      if (!(info->item.mask & LVIF_TEXT) || info->item.iItem < 0 ||
          static_cast<std::size_t>(info->item.iItem) >= gSequences.Shown.size())
        return 0;
      gSequences.Cell = CellOf(gSequences.Rows[gSequences.Shown[info->item.iItem]], info->item.iSubItem);
      info->item.pszText = gSequences.Cell.data();
      return 0;
    }
    case LVN_ITEMCHANGED:
      if (reinterpret_cast<NMLISTVIEW*>(header)->uChanged & LVIF_STATE) ShowDetails();
      return 0;
    case LVN_KEYDOWN:
      if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == 'C' && GetKeyState(VK_CONTROL) < 0) CopySelected();
      return 0;
    case NM_DBLCLK:
      if (reinterpret_cast<NMITEMACTIVATE*>(header)->iItem >= 0) TypeSelected();
      return 0;
    case NM_CUSTOMDRAW: {
      // The Types column in its larger font, the others in the list's.
      auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
      switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
          const std::size_t item = draw->nmcd.dwItemSpec;
          const bool large = draw->iSubItem == 1 && item < gSequences.Shown.size() && IsLarge(gSequences.Rows[gSequences.Shown[item]]);
          SelectObject(draw->nmcd.hdc, large ? gSequences.TypesFont : gSequences.Font);
          return CDRF_NEWFONT;
        }
        default: return CDRF_DODEFAULT;
      }
    }
    default: return 0;
  }
}

void OnDpiChanged(UINT dpi, const RECT& suggested) {
  gSequences.Dpi = dpi;
  MakeFonts();
  SetWindowPos(gSequences.Window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (gSequences.List != nullptr && wParam != SIZE_MINIMIZED) Layout();
      return 0;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {Scaled(kMinimumSize.cx, gSequences.Dpi),
                                                               Scaled(kMinimumSize.cy, gSequences.Dpi)};
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_ACTIVATE:
      // A window that is no dialog gives the focus to itself when it is
      // activated again: hand it back to the control that had it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        gSequences.Focus = GetFocus();
      } else {
        SetFocus(gSequences.Focus != nullptr && IsChild(gSequences.Window, gSequences.Focus) && IsWindowEnabled(gSequences.Focus) ? gSequences.Focus : gSequences.Search);
      }
      return 0;
    case WM_EXITSIZEMOVE:
      SaveSize();
      return 0;
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == gSequences.List) ShowRowMenu(lParam);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kSearchId:
          if (HIWORD(wParam) == EN_CHANGE) Filter();
          break;
        case IDOK:  // Enter, in the search box or the list
        case kTypeId: TypeSelected(); break;
        case kCopyId: CopySelected(); break;
        case kMineId: Filter(); break;
        case kAddId: AddOwn(); break;
        case kEditId: EditOwn(); break;
        case kDeleteId: DeleteOwn(); break;
        case IDCANCEL: Hide(); break;
      }
      return 0;
    case WM_NOTIFY:
      return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_CLOSE:
      Hide();
      return 0;
    case WM_DESTROY:
      RemovePropW(window, kPlayedProperty);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND Control(const wchar_t* windowClass, DWORD style, DWORD extended, int id) {
  return ChildControl(gSequences.Window, windowClass, style, extended, id);
}

}  // namespace

bool TypedInputWasRefused() { return gRefused; }

HWND CreateSequencesWindow(HINSTANCE instance, const std::string& settingsFile) {
  SizeFile = klctl::WindowSizePath(settingsFile);
  MoveOldSize(settingsFile);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kSequencesClass;
  if (RegisterClassW(&windowClass) == 0 || !StartPumpThread(gPlayer)) return nullptr;
  gSequences.Window = CreateWindowExW(0, kSequencesClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                             kDefaultSize.cx, kDefaultSize.cy, nullptr, nullptr, instance, nullptr);
  if (gSequences.Window == nullptr) return nullptr;
  // Created, the window knows the monitor it is on, and takes its size there.
  gSequences.Dpi = DpiOf(gSequences.Window);
  SIZE size = SavedSize();
  // No larger than the monitor's work area.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(gSequences.Window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    size.cx = std::min<LONG>(size.cx, monitor.rcWork.right - monitor.rcWork.left);
    size.cy = std::min<LONG>(size.cy, monitor.rcWork.bottom - monitor.rcWork.top);
  }
  SetWindowPos(gSequences.Window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(gSequences.Window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ProgramIcon(SM_CXSMICON, gSequences.Dpi)));
  SendMessageW(gSequences.Window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon(SM_CXICON, gSequences.Dpi)));

  // In the order Tab goes through them.
  gSequences.Label = Control(L"STATIC", 0, 0, -1);
  gSequences.Search = Control(L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kSearchId);
  gSequences.Rule = Control(L"STATIC", SS_NOPREFIX | SS_LEFT, 0, kRuleId);
  gSequences.Mine = Control(L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0, kMineId);
  gSequences.Add = Control(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, kAddId);
  gSequences.Edit = Control(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, kEditId);
  gSequences.Delete = Control(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, kDeleteId);
  gSequences.List = Control(WC_LISTVIEWW, WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                   WS_EX_CLIENTEDGE, kListId);
  gSequences.Character = Control(L"STATIC", SS_CENTER | SS_NOPREFIX, 0, kCharacterId);
  gSequences.Details = Control(L"STATIC", SS_NOPREFIX | SS_LEFT, 0, kDetailsId);
  gSequences.Type = Control(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, kTypeId);
  gSequences.Copy = Control(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, kCopyId);
  ListView_SetExtendedListViewStyle(gSequences.List, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  for (int i = 0; i < kColumns; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(L"");
    column.cx = 100;
    ListView_InsertColumn(gSequences.List, i, &column);
  }
  MakeFonts();
  if (!CreateSequenceEditor(instance, gSequences.Window)) return nullptr;
  RetitleSequences();
  return gSequences.Window;
}

void RetitleSequences() {
  if (gSequences.Window == nullptr) return;
  SetWindowTextW(gSequences.Window, TrW("Keyloom sequences").c_str());
  SetWindowTextW(gSequences.Label, TrW("&Search:").c_str());
  // The list's name, for screen readers.
  SetWindowTextW(gSequences.List, TrW("Sequences").c_str());
  SetWindowTextW(gSequences.Type, TrW("&Type it").c_str());
  SetWindowTextW(gSequences.Copy, TrW("&Copy").c_str());
  SetWindowTextW(gSequences.Mine, TrW("&Mine only").c_str());
  SetWindowTextW(gSequences.Add, TrW("&Add\xE2\x80\xA6").c_str());
  SetWindowTextW(gSequences.Edit, TrW("&Edit\xE2\x80\xA6").c_str());
  SetWindowTextW(gSequences.Delete, TrW("&Delete").c_str());
  RetitleSequenceEditor();
  SendMessageW(gSequences.Search, EM_SETCUEBANNER, TRUE,
               reinterpret_cast<LPARAM>(TrW("keys, character, name or code point").c_str()));
  SetWindowTextW(gSequences.Rule, Utf16FromUtf8(klctl::CodePointLine(gSequences.Settings.ComposeKey)).c_str());
  const wchar_t* const* headings = Headings();
  for (int i = 0; i < kColumns; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = const_cast<wchar_t*>(headings[i]);
    ListView_SetColumn(gSequences.List, i, &column);
  }
  MeasureColumns();
  Layout();
  ShowDetails();
}

const std::vector<klctl::TSequenceRow>& SequencesInUse() { return gSequences.Rows; }

void SetSequences(const klctl::TSettings& settings, const klctl::TCodePage& page) {
  gSequences.Rows = klctl::SequenceRows(settings, page);
  gSequences.Settings = settings;
  gSequences.Page = &page;
  gSequences.Macros = settings.Macros;
  klctl::CodePointsOfPage(page, gSequences.CodePoints);
  gSequences.CompatibilityFile = settings.CompatibilityFile;
  if (gSequences.Window == nullptr) return;
  // The line above the list names the compose key, which the settings may
  // have changed.
  SetWindowTextW(gSequences.Rule, Utf16FromUtf8(klctl::CodePointLine(settings.ComposeKey)).c_str());
  Filter();
  MeasureColumns();
  SizeColumns();
}

namespace {

// The monitor of the caret of the window in front (or of that window, or
// of the mouse): the one the user is looking at.
HMONITOR MonitorOfCaret(HWND front) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (front != nullptr && GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info) && info.hwndCaret != nullptr) {
    POINT caret{info.rcCaret.left, info.rcCaret.bottom};
    ClientToScreen(info.hwndCaret, &caret);
    return MonitorFromPoint(caret, MONITOR_DEFAULTTONEAREST);
  }
  if (front != nullptr) return MonitorFromWindow(front, MONITOR_DEFAULTTONEAREST);
  POINT mouse{};
  GetCursorPos(&mouse);
  return MonitorFromPoint(mouse, MONITOR_DEFAULTTONEAREST);
}

// Where the window opens: where the user left it, while that is on a
// monitor; the first time, centred in the work area of the caret's monitor.
void Place(HWND front) {
  if (gSequences.Placed && MonitorFromWindow(gSequences.Window, MONITOR_DEFAULTTONULL) != nullptr) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT r;
  if (!GetMonitorInfoW(MonitorOfCaret(front), &monitor) || !GetWindowRect(gSequences.Window, &r)) return;
  const RECT& work = monitor.rcWork;
  const int width = std::min<int>(r.right - r.left, work.right - work.left),
            height = std::min<int>(r.bottom - r.top, work.bottom - work.top);
  SetWindowPos(gSequences.Window, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  gSequences.Placed = true;
}

}  // namespace

void ShowSequences(bool atMacros, bool fromKeys) {
  if (gSequences.Window == nullptr) return;
  // Where a row is typed: the window in front now, unless it is this one.
  HWND front = GetForegroundWindow();
  DWORD pid = 0;
  GetWindowThreadProcessId(front, &pid);
  const bool fromElsewhere = front != nullptr && pid != GetCurrentProcessId();
  if (fromElsewhere) gSequences.Previous = front;
  gSequences.CameFrom = fromKeys && fromElsewhere ? front : nullptr;
  Place(fromElsewhere ? front : nullptr);
  if (atMacros) SetWindowTextW(gSequences.Search, L"");  // the list is filtered anew, from the top
  // The control to have the keyboard, whenever the window is activated (on
  // Wine the activation may come after this call).
  gSequences.Focus = atMacros ? gSequences.List : gSequences.Search;
  // In front of every other window and active. Windows lets a program take
  // the foreground when the one in front allowed it: the library in the
  // program where H H or M M was typed does (AllowSetForegroundWindow), as a
  // second start of keyloom.exe does. The window goes above all and back
  // among the others, which puts it on top of them: a window shown again
  // keeps the place it had among them when it was hidden (on Wine, on the
  // screen too, whatever the order of windows says), so that the window
  // typed in since stays in front of it.
  ShowWindow(gSequences.Window, IsIconic(gSequences.Window) ? SW_RESTORE : SW_SHOW);
  SetWindowPos(gSequences.Window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(gSequences.Window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(gSequences.Window);
  if (atMacros) {
    std::size_t first = klctl::FirstMacroRow(gSequences.Rows);
    if (first < gSequences.Rows.size()) {
      int item = static_cast<int>(first);  // the search is empty: Shown is every row
      ListView_SetItemState(gSequences.List, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      ListView_EnsureVisible(gSequences.List, static_cast<int>(gSequences.Rows.size()) - 1, FALSE);
      ListView_EnsureVisible(gSequences.List, item, FALSE);
    }
  } else {
    SendMessageW(gSequences.Search, EM_SETSEL, 0, -1);
  }
  SetFocus(gSequences.Focus);
}

bool SequencesKeyMessage(MSG& msg) {
  if (SequenceEditorKeyMessage(msg)) return true;
  if (gSequences.Window == nullptr || !IsWindowVisible(gSequences.Window)) return false;
  if (msg.hwnd == gSequences.Search && msg.message == WM_KEYDOWN && (msg.wParam == VK_DOWN || msg.wParam == VK_NEXT)) {
    SetFocus(gSequences.List);
    return true;
  }
  return IsDialogMessageW(gSequences.Window, &msg) != 0;
}

}  // namespace keyloom
