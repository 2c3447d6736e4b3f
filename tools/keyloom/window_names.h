// The names by which the tray program's windows and messages are known, to
// the program itself, to a second start of it and to the tests.
#pragma once

#include <windows.h>

namespace keyloom {

// The hidden top-level window that owns the icon and receives the library's
// notifications (FindWindow does not see message-only windows).
inline constexpr wchar_t kTrayClass[] = L"KeyloomTray";
inline constexpr wchar_t kSequencesClass[] = L"KeyloomSequences";
// The hint while composing; its title lists what it shows.
inline constexpr wchar_t kHintClass[] = L"KeyloomHint";

// The icon's callback message: lParam is the mouse message (WM_RBUTTONUP,
// WM_LBUTTONDBLCLK...).
inline constexpr UINT kTrayCallback = WM_APP + 1;
// Posted by a second start: bring the Sequences window up.
inline constexpr UINT kShowSequences = WM_APP + 2;
// WM_APP + 3 is the hooks' own (hooks.h).
// Posted by a test: the window sets its property KeyloomPong to wParam. It
// comes after whatever was posted before it (the library's notifications),
// so a test that sees the answer knows those were handled.
inline constexpr UINT kPing = WM_APP + 4;
// The hidden window's properties KeyloomReads and KeyloomLooks: how often
// the settings were read, and how often the program looked at what the shell
// has in front, for tests that wait for those.

// The Sequences window's property: how many rows Type it has played to
// their end (typed, or dropped when their window left the front), for
// tests that wait for that.
inline constexpr wchar_t kPlayedProperty[] = L"KeyloomPlayed";

// The Sequences window's controls: the search box, the list, the selected
// row's character (large) and its details, the buttons that type and copy
// it, and the line on typing any character by its code point.
inline constexpr int kSearchId = 101;
inline constexpr int kListId = 102;
inline constexpr int kTypeId = 103;
inline constexpr int kCopyId = 104;
inline constexpr int kCharacterId = 105;
inline constexpr int kDetailsId = 106;
inline constexpr int kRuleId = 107;
// The user's own sequences: the filter that shows them alone, and the
// buttons that add one and edit or delete the selected one.
inline constexpr int kMineId = 108;
inline constexpr int kAddId = 109;
inline constexpr int kEditId = 110;
inline constexpr int kDeleteId = 111;

// The editor of one of the user's own sequences, owned by the Sequences
// window: the keys, what they type, what the sequence would conflict with,
// and Save (IDOK) and Cancel (IDCANCEL).
inline constexpr wchar_t kEditorClass[] = L"KeyloomSequenceEditor";
inline constexpr int kEditorKeysId = 121;
inline constexpr int kEditorTypesId = 122;
inline constexpr int kEditorConflictsId = 123;

}  // namespace keyloom
