#include "sequence_editor.h"

#include <algorithm>
#include <vector>

#include "controller/config/whole_file.h"
#include "controller/library/files.h"
#include "controller/tray/catalog.h"
#include "controller/tray/compose_edit.h"
#include "dpi.h"
#include "text.h"
#include "window_names.h"

namespace keyloom {
namespace {

struct TEditor {
  HWND Window = nullptr;
  HWND KeysLabel = nullptr, Keys = nullptr, TypesLabel = nullptr, Types = nullptr, Conflicts = nullptr;
  HWND Save = nullptr, Cancel = nullptr;
  HFONT Font = nullptr;
  klctl::TSettings Settings;  // those in force when it was opened
  const klctl::TCodePage* Page = nullptr;
  int Line = 0;  // the line being edited; 0: a new sequence
} gEditor;

std::string FieldText(HWND field) {
  wchar_t text[512] = {};
  GetWindowTextW(field, text, 512);
  return Utf8FromUtf16(text);
}

// What the keys would conflict with, or why they are no keys, under the
// fields; Save is there for keys that can be saved.
void ShowConflicts() {
  std::string error;
  const std::optional<std::string> keys = klctl::KeysOfField(FieldText(gEditor.Keys), error);
  std::string text = error;
  if (keys) {
    const std::vector<std::string> conflicts = klctl::ConflictsOf(gEditor.Settings, *gEditor.Page, *keys, gEditor.Line);
    for (const std::string& c : conflicts) text += (text.empty() ? "" : "\r\n") + c;
    if (conflicts.empty()) text = klctl::Tr("Nothing is in the way.");
  }
  SetWindowTextW(gEditor.Conflicts, Utf16FromUtf8(text).c_str());
  EnableWindow(gEditor.Save, keys.has_value());
}

bool WriteFile(const std::string& file, const std::string& text) { return klctl::WriteWholeFile(file, text); }

void SaveSequence() {
  std::string error;
  const std::optional<std::string> keys = klctl::KeysOfField(FieldText(gEditor.Keys), error);
  const std::string& file = gEditor.Settings.OwnComposeFile;
  if (!keys || file.empty()) return;
  const std::string text = klctl::ReadWholeFile(file).value_or("");
  const std::string line = klctl::ComposeLine(*keys, FieldText(gEditor.Types));
  const std::optional<std::string> edited =
      gEditor.Line > 0 ? klctl::WithLineReplaced(text, gEditor.Line, line) : klctl::WithLineAdded(text, line);
  if (!edited || !WriteFile(file, *edited)) {
    SetWindowTextW(gEditor.Conflicts, TrW("The file of your sequences cannot be written.").c_str());
    return;
  }
  ShowWindow(gEditor.Window, SW_HIDE);
}

void Layout() {
  RECT r;
  GetClientRect(gEditor.Window, &r);
  const UINT dpi = DpiOf(gEditor.Window);
  const int margin = Scaled(8, dpi), gap = Scaled(6, dpi), field = Scaled(24, dpi), label = Scaled(70, dpi);
  const int button = Scaled(26, dpi), buttonWidth = Scaled(90, dpi);
  const int width = r.right - 2 * margin;
  MoveWindow(gEditor.KeysLabel, margin, margin + Scaled(4, dpi), label, field - Scaled(4, dpi), TRUE);
  MoveWindow(gEditor.Keys, margin + label + gap, margin, width - label - gap, field, TRUE);
  const int second = margin + field + gap;
  MoveWindow(gEditor.TypesLabel, margin, second + Scaled(4, dpi), label, field - Scaled(4, dpi), TRUE);
  MoveWindow(gEditor.Types, margin + label + gap, second, width - label - gap, field, TRUE);
  const int third = second + field + gap, buttons = r.bottom - margin - button;
  MoveWindow(gEditor.Conflicts, margin, third, width, std::max(0, buttons - gap - third), TRUE);
  MoveWindow(gEditor.Cancel, r.right - margin - buttonWidth, buttons, buttonWidth, button, TRUE);
  MoveWindow(gEditor.Save, r.right - margin - 2 * buttonWidth - gap, buttons, buttonWidth, button, TRUE);
}

LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (gEditor.Cancel != nullptr) Layout();
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kEditorKeysId:
          if (HIWORD(wParam) == EN_CHANGE) ShowConflicts();
          break;
        case IDOK: SaveSequence(); break;
        case IDCANCEL: ShowWindow(window, SW_HIDE); break;
      }
      return 0;
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND Control(const wchar_t* windowClass, DWORD style, DWORD extended, int id) {
  return ChildControl(gEditor.Window, windowClass, style, extended, id);
}

}  // namespace

bool CreateSequenceEditor(HINSTANCE instance, HWND owner) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = EditorProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kEditorClass;
  if (RegisterClassW(&windowClass) == 0) return false;
  gEditor.Window = CreateWindowExW(WS_EX_DLGMODALFRAME, kEditorClass, L"", WS_CAPTION | WS_SYSMENU | WS_POPUP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, 420, 260, owner, nullptr, instance, nullptr);
  if (gEditor.Window == nullptr) return false;
  const UINT dpi = DpiOf(gEditor.Window);
  SetWindowPos(gEditor.Window, nullptr, 0, 0, Scaled(420, dpi), Scaled(260, dpi), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // In the order Tab goes through them.
  gEditor.KeysLabel = Control(L"STATIC", 0, 0, -1);
  gEditor.Keys = Control(L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kEditorKeysId);
  gEditor.TypesLabel = Control(L"STATIC", 0, 0, -1);
  gEditor.Types = Control(L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kEditorTypesId);
  gEditor.Conflicts = Control(L"STATIC", SS_NOPREFIX | SS_LEFT, 0, kEditorConflictsId);
  gEditor.Save = Control(L"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK);
  gEditor.Cancel = Control(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL);
  gEditor.Font = MessageFontFor(dpi);
  for (HWND control : {gEditor.KeysLabel, gEditor.Keys, gEditor.TypesLabel, gEditor.Types, gEditor.Conflicts,
                       gEditor.Save, gEditor.Cancel})
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(gEditor.Font), FALSE);
  RetitleSequenceEditor();
  Layout();
  return true;
}

void RetitleSequenceEditor() {
  if (gEditor.Window == nullptr) return;
  SetWindowTextW(gEditor.Window, TrW("A sequence of your own").c_str());
  SetWindowTextW(gEditor.KeysLabel, TrW("&Keys:").c_str());
  SetWindowTextW(gEditor.TypesLabel, TrW("T&ypes:").c_str());
  SetWindowTextW(gEditor.Save, TrW("&Save").c_str());
  SetWindowTextW(gEditor.Cancel, TrW("Cancel").c_str());
}

void OpenSequenceEditor(const klctl::TSettings& settings, const klctl::TCodePage& page, const std::string& keys,
                        const std::string& types, int line) {
  if (gEditor.Window == nullptr) return;
  gEditor.Settings = settings;
  gEditor.Page = &page;
  gEditor.Line = line;
  SetWindowTextW(gEditor.Types, Utf16FromUtf8(types).c_str());
  SetWindowTextW(gEditor.Keys, Utf16FromUtf8(keys).c_str());  // shows the conflicts
  ShowConflicts();
  ShowWindow(gEditor.Window, SW_SHOW);
  SetForegroundWindow(gEditor.Window);
  SetFocus(gEditor.Keys);
  SendMessageW(gEditor.Keys, EM_SETSEL, 0, -1);
}

bool DeleteOwnSequence(const std::string& file, int line) {
  const std::optional<std::string> text = klctl::ReadWholeFile(file);
  const std::optional<std::string> edited = text ? klctl::WithoutLine(*text, line) : std::nullopt;
  return edited && WriteFile(file, *edited);
}

bool SequenceEditorKeyMessage(MSG& msg) {
  if (gEditor.Window == nullptr || !IsWindowVisible(gEditor.Window)) return false;
  return IsDialogMessageW(gEditor.Window, &msg) != 0;
}

}  // namespace keyloom
