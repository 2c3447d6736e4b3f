// The simulated Windows: the host build's implementation of platform/win32_api.h.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <strings.h>

#include "platform/sim/sim.h"

namespace kl::sim {
namespace {

World gWorld;
std::uintptr_t gNextHandle = 0x1000;
std::map<win::HANDLE, std::size_t> gSnapshots;  // snapshot handle -> next entry
std::map<win::HANDLE, int> gTokens;  // open token handles

win::HANDLE NewHandle() { return reinterpret_cast<win::HANDLE>(gNextHandle += 4); }

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

void Release(const std::shared_ptr<World::Mapping>& m) {
  if (--m->Holders == 0) gWorld.Mappings.erase(m->Name);
}

bool FillEntry(win::HANDLE snapshot, win::PROCESSENTRY32* entry) {
  auto it = gSnapshots.find(snapshot);
  if (it == gSnapshots.end() || entry == nullptr || entry->dwSize != win::kProcessEntrySize) return false;
  if (it->second >= gWorld.Processes.size()) return false;
  const Process& p = gWorld.Processes[it->second++];
  entry->th32ProcessID = p.Id;
  std::memset(entry->szExeFile, 0, sizeof entry->szExeFile);
  std::memcpy(entry->szExeFile, p.ExeFile.data(), std::min(p.ExeFile.size(), sizeof entry->szExeFile));
  return true;
}

bool IsKeyMessage(UINT message) { return message == win::WM_KEYDOWN || message == win::WM_KEYUP; }

// The character that TranslateMessage makes of a key-down, or -1.
int CharOfKey(WPARAM vk) {
  switch (vk) {
    case 0x08: case 0x09: case 0x0D: case 0x1B: return static_cast<int>(vk);
    case 0x20: return ' ';
  }
  if (vk >= 0x60 && vk <= 0x6F) {
    const char keypad[] = "0123456789*+\0-./";
    const bool needsNumLock = vk <= 0x69 || vk == 0x6E;
    if (vk == 0x6C || (needsNumLock && !gWorld.Toggled[win::VK_NUMLOCK])) return -1;
    return keypad[vk - 0x60];
  }
  for (const auto& [c, key] : gWorld.KeyLayout)
    if (key >= 0 && static_cast<WPARAM>(key) == vk) return static_cast<unsigned char>(c);
  return -1;
}

void EditMessage(Edit& e, const win::MSG& msg) {
  e.Caret = std::min(e.Caret, e.Text.size());
  auto type = [&](char c) {
    if (e.Overwrite && e.Caret < e.Text.size()) e.Text.erase(e.Caret, 1);
    e.Text.insert(e.Caret++, 1, c);
  };
  if (msg.message == win::WM_CHAR) {
    const auto c = static_cast<unsigned>(msg.wParam);
    if (c == 8) {
      if (e.Caret > 0) e.Text.erase(--e.Caret, 1);
    } else if (c == 13) {
      type('\n');
    } else if (c == 9 || (c >= 32 && c != 127 && c < 256)) {
      type(static_cast<char>(c));
    }
  } else if (msg.message == win::WM_KEYDOWN) {
    switch (msg.wParam) {
      case 0x2E: if (e.Caret < e.Text.size()) e.Text.erase(e.Caret, 1); break;  // Delete
      case 0x2D: e.Overwrite = !e.Overwrite; break;                             // Insert
      case 0x25: if (e.Caret > 0) --e.Caret; break;                             // Left
      case 0x27: e.Caret = std::min(e.Caret + 1, e.Text.size()); break;         // Right
      case 0x21: case 0x24: case 0x26: e.Caret = 0; break;                      // PgUp, Home, Up
      case 0x22: case 0x23: case 0x28: e.Caret = e.Text.size(); break;          // PgDn, End, Down
    }
  }
}

}  // namespace

// The simulated ANSI code page is Latin-1, the first 256 code points: a
// stand-in for Windows-1252 that needs no table.
namespace {

// The layers keep the simulated system apart from the controller's own
// conversions, so it spells UTF-8 itself: a lead byte, then six bits a byte.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  const int n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  if (n == 1) {
    out += static_cast<char>(cp);
    return;
  }
  out += static_cast<char>((0xFF00u >> n & 0xFF) | cp >> 6 * (n - 1));
  for (int k = n - 2; k >= 0; --k) out += static_cast<char>(0x80 | (cp >> 6 * k & 0x3F));
}

// A name in the ANSI code page as the A functions give it: a character the
// page lacks becomes '?', as Windows' best fit makes of most of them.
std::string AnsiOfUtf8(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    i += n;
  }
  return out;
}

}  // namespace

std::string Utf8OfAnsi(const char* ansi) {
  std::string out;
  for (; ansi != nullptr && *ansi != 0; ++ansi) AppendUtf8(out, static_cast<unsigned char>(*ansi));
  return out;
}

std::string Utf8OfWide(const char16_t* wide) {
  std::string out;
  for (; wide != nullptr && *wide != 0; ++wide) {
    std::uint32_t cp = *wide;
    if (cp >= 0xD800 && cp <= 0xDBFF && wide[1] >= 0xDC00 && wide[1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*++wide - 0xDC00);
    AppendUtf8(out, cp);
  }
  return out;
}

World& W() { return gWorld; }

void Press(HWND window, std::uint32_t vk, bool up) {
  gWorld.Thread.Input.push_back(Msg(up ? win::WM_KEYUP : win::WM_KEYDOWN, vk, up ? kTypedUp : kTypedDown, window));
}

void Tap(HWND window, std::uint32_t vk) {
  Press(window, vk);
  Press(window, vk, true);
}

bool RunMessageLoop() {
  win::MSG msg;
  while (win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
    if (msg.message == win::WM_QUIT) return true;
    win::TranslateMessage(&msg);
    win::DispatchMessageA(&msg);
  }
  return false;
}

void Called(const char* name) {
  if (gWorld.RecordCalls) gWorld.Calls.emplace_back(name);
}

void Reset() {
  gWorld.~World();
  new (&gWorld) World();
  gSnapshots.clear();
  gTokens.clear();
}

std::vector<Post> PostsOf(UINT message) {
  std::vector<Post> out;
  for (const Post& p : gWorld.Posts)
    if (p.Message == message) out.push_back(p);
  return out;
}

std::vector<Post> PostsTo(HWND window) {
  std::vector<Post> out;
  for (const Post& p : gWorld.Posts)
    if (p.Window == window) out.push_back(p);
  return out;
}

std::string Describe(const Post& post) {
  char text[128];
  const unsigned long long w = post.WParam;
  const unsigned long lp = static_cast<unsigned long>(post.LParam);
  const unsigned long long window = reinterpret_cast<std::uintptr_t>(post.Window);
  if (post.Wide && post.Message == win::WM_CHAR) {
    std::snprintf(text, sizeof text, "WM_CHAR (W) U+%04llX lParam 0x%lX to window 0x%llX", w, lp, window);
  } else if (post.Message == win::WM_CHAR && w >= 32 && w < 127) {
    std::snprintf(text, sizeof text, "WM_CHAR '%c' lParam 0x%lX to window 0x%llX", static_cast<char>(w), lp, window);
  } else {
    const char* name = post.Message == win::WM_CHAR      ? "WM_CHAR"
                       : post.Message == win::WM_KEYDOWN ? "WM_KEYDOWN vk"
                       : post.Message == win::WM_KEYUP   ? "WM_KEYUP vk"
                                                         : nullptr;
    if (name) {
      std::snprintf(text, sizeof text, "%s %llu lParam 0x%lX to window 0x%llX", name, w, lp, window);
    } else {
      std::snprintf(text, sizeof text, "message 0x%X wParam %llu lParam 0x%lX to window 0x%llX", post.Message, w, lp,
                    window);
    }
  }
  return text;
}

void PrintTo(const Post& post, std::ostream* os) { *os << Describe(post); }

Layout UsLayout() {
  Layout l;
  auto put = [&](char c, int vk, bool shift) { l[c] = static_cast<std::int16_t>(vk | (shift ? 0x100 : 0)); };
  for (char c = 'a'; c <= 'z'; ++c) put(c, c - 'a' + 'A', false);
  for (char c = 'A'; c <= 'Z'; ++c) put(c, c, true);
  for (char c = '0'; c <= '9'; ++c) put(c, c, false);
  const char* shiftedDigits = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i) put(shiftedDigits[i], '0' + i, true);
  put(' ', 0x20, false);
  const struct { char plain, shifted; int vk; } oem[] = {
      {';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC}, {'-', '_', 0xBD}, {'.', '>', 0xBE}, {'/', '?', 0xBF},
      {'`', '~', 0xC0}, {'[', '{', 0xDB}, {'\\', '|', 0xDC}, {']', '}', 0xDD}, {'\'', '"', 0xDE},
  };
  for (const auto& k : oem) {
    put(k.plain, k.vk, false);
    put(k.shifted, k.vk, true);
  }
  return l;
}

Layout AltGrLayout() {
  Layout l = UsLayout();
  const int ctrlAlt = 0x600;
  l['@'] = static_cast<std::int16_t>('Q' | ctrlAlt);  // AltGr+Q; 'q' (higher) keeps the entry
  l['{'] = static_cast<std::int16_t>('7' | ctrlAlt);  // AltGr+7; '{' (higher) takes the entry from '7'
  l['^'] = -1;                                          // dead keys: no key types them
  l['`'] = -1;
  return l;
}

KeysLayout UsKeys() {
  KeysLayout k;
  for (int c = 'A'; c <= 'Z'; ++c) k[c] = {wchar_t(c + 32), wchar_t(c)};
  const char* shiftedDigits = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i) k['0' + i] = {wchar_t('0' + i), wchar_t(shiftedDigits[i])};
  const struct { char plain, shifted; int vk; } oem[] = {
      {';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC}, {'-', '_', 0xBD}, {'.', '>', 0xBE}, {'/', '?', 0xBF},
      {'`', '~', 0xC0}, {'[', '{', 0xDB}, {'\\', '|', 0xDC}, {']', '}', 0xDD}, {'\'', '"', 0xDE},
  };
  for (const auto& o : oem) k[o.vk] = {wchar_t(o.plain), wchar_t(o.shifted)};
  k[0x20] = {L' ', L' '};
  return k;
}

KeysLayout FrenchKeys() {
  KeysLayout k;
  for (int c = 'A'; c <= 'Z'; ++c) k[c] = {wchar_t(c + 32), wchar_t(c)};
  // A letter's virtual key is the one that types it, wherever its key sits.
  const wchar_t* plain = L"\u00e0&\u00e9\"'(-\u00e8_\u00e7";  // 0 to 9
  const wchar_t* altGr = L"@\0~#{[|`\\^";
  for (int i = 0; i < 10; ++i) k['0' + i] = {plain[i], wchar_t('0' + i), altGr[i]};
  k[0xDB] = {L')', L'\u00b0', L']'};
  k[0xBB] = {L'=', L'+', L'}'};
  k[0xDD] = {L'^', L'\u00a8', 0, 0, true};
  k[0xBA] = {L'$', L'\u00a3', L'\u00a4'};
  k[0xBC] = {L',', L'?'};
  k[0xBE] = {L';', L'.'};
  k[0xBF] = {L':', L'/'};
  k[0xDF] = {L'!', L'\u00a7'};
  k[0xC0] = {L'\u00f9', L'%'};
  k[0xDC] = {L'*', L'\u00b5'};
  k[0x20] = {L' ', L' '};
  return k;
}

KeysLayout GermanKeys() {
  KeysLayout k;
  for (int c = 'A'; c <= 'Z'; ++c) k[c] = {wchar_t(c + 32), wchar_t(c)};
  k['Q'].AltGr = L'@';
  k['E'].AltGr = L'\u20ac';
  const wchar_t* shifted = L"=!\"\u00a7$%&/()";
  for (int i = 0; i < 10; ++i) k['0' + i] = {wchar_t('0' + i), shifted[i]};
  k['7'].AltGr = L'{';
  k['8'].AltGr = L'[';
  k['9'].AltGr = L']';
  k['0'].AltGr = L'}';
  k[0xDB] = {L'\u00df', L'?', L'\\'};
  k[0xBB] = {L'+', L'*', L'~'};
  k[0xDC] = {L'^', L'\u00b0', 0, 0, true};
  k[0xDD] = {L'\u00b4', L'`', 0, 0, true};
  k[0xBF] = {L'#', L'\''};
  k[0xBC] = {L',', L';'};
  k[0xBE] = {L'.', L':'};
  k[0xBD] = {L'-', L'_'};
  k[0xE2] = {L'<', L'>', L'|'};
  k[0x20] = {L' ', L' '};
  return k;
}

Layout ScanOf(const KeysLayout& keys) {
  Layout l;
  for (const auto& [vk, caps] : keys) {
    const std::pair<wchar_t, int> states[] = {{caps.Plain, 0}, {caps.Shift, 1}, {caps.AltGr, 6}, {caps.ShiftAltGr, 7}};
    for (auto [c, state] : states)
      if (c > 0 && c < 0x7F && !l.count(static_cast<char>(c)))
        l[static_cast<char>(c)] = static_cast<std::int16_t>(vk | state << 8);
  }
  return l;
}

}  // namespace kl::sim

namespace kl::win {

using sim::gWorld;

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  sim::Called("SetWindowsHookExA");
  if (gWorld.FailSetHook) return nullptr;
  // A hook for every thread lives in a library that Windows loads into each
  // program: without the library's module it is refused.
  if (threadId == 0 && module == nullptr) {
    gWorld.LastError = 1428;  // ERROR_HOOK_NEEDS_HMOD
    return nullptr;
  }
  auto handle = reinterpret_cast<HHOOK>(gWorld.NextHookHandle++);
  gWorld.Hooks.push_back({idHook, proc, module, threadId, handle});
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  sim::Called("UnhookWindowsHookEx");
  auto& hooks = gWorld.Hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(), [&](const sim::Hook& h) { return h.Handle == hook; });
  if (it == hooks.end()) return 0;
  hooks.erase(it);
  return 1;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  sim::Called("CallNextHookEx");
  gWorld.NextHookCalls.push_back({hook, code, wParam, lParam});
  return gWorld.NextHookResult;
}

namespace {

BOOL Posted(const sim::Post& post) {
  gWorld.Posts.push_back(post);
  if (gWorld.Thread.On && gWorld.Thread.Edits.count(post.Window))
    gWorld.Queue.push_back(sim::Msg(post.Message, post.WParam, post.LParam, post.Window));
  if (gWorld.OnPost) gWorld.OnPost(post);
  return 1;
}

}  // namespace

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  sim::Called("PostMessageA");
  return Posted({window, message, wParam, lParam});
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  sim::Called("PostMessageW");
  return Posted({window, message, wParam, lParam, true});
}

HWND GetFocus() { sim::Called("GetFocus"); return gWorld.Focus; }
HWND GetForegroundWindow() { sim::Called("GetForegroundWindow"); return gWorld.Foreground; }
SHORT GetKeyState(int virtualKey) { sim::Called("GetKeyState"); return gWorld.Toggled[virtualKey & 0xFF] ? 1 : 0; }

SHORT VkKeyScanA(char ch) {
  sim::Called("VkKeyScanA");
  auto it = gWorld.KeyLayout.find(ch);
  return it == gWorld.KeyLayout.end() ? SHORT{-1} : it->second;
}

HKL GetKeyboardLayout(DWORD thread) {
  sim::Called("GetKeyboardLayout");
  if (thread == 0 || thread == gWorld.CurrentThreadId) return reinterpret_cast<HKL>(gWorld.ThreadLayout);
  auto it = gWorld.OtherThreadLayouts.find(thread);
  return reinterpret_cast<HKL>(it == gWorld.OtherThreadLayouts.end() ? 0 : it->second);
}
UINT MapVirtualKeyExA(UINT code, UINT, HKL) { sim::Called("MapVirtualKeyExA"); return code; }

int ToUnicodeEx(UINT virtualKey, UINT, const std::uint8_t* keyState, wchar_t* buffer, int size, UINT flags,
                HKL layout) {
  sim::Called("ToUnicodeEx");
  gWorld.ToUnicodeFlags.push_back(flags);
  auto l = gWorld.Layouts.find(reinterpret_cast<std::uintptr_t>(layout));
  if (l == gWorld.Layouts.end() || size < 1) return 0;
  auto k = l->second.find(static_cast<int>(virtualKey));
  if (k == l->second.end()) return 0;
  const bool shift = keyState[VK_SHIFT] & 0x80, altGr = (keyState[VK_CONTROL] & 0x80) && (keyState[VK_MENU] & 0x80);
  const wchar_t c = altGr ? (shift ? k->second.ShiftAltGr : k->second.AltGr) : shift ? k->second.Shift : k->second.Plain;
  if (c == 0) return 0;
  buffer[0] = c;
  return k->second.Dead ? -1 : 1;
}

BOOL MessageBeep(UINT type) {
  sim::Called("MessageBeep");
  gWorld.Beeps.push_back(type);
  return 1;
}

UINT SendInput(UINT count, const INPUT* inputs, int size) {
  sim::Called("SendInput");
  if (size != static_cast<int>(sizeof(INPUT))) return 0;  // as Windows refuses a record of another size
  for (UINT i = 0; i < count; ++i)
    if (inputs[i].type == INPUT_KEYBOARD)
      gWorld.KeyEvents.push_back({inputs[i].ki.wVk, (inputs[i].ki.dwFlags & KEYEVENTF_KEYUP) != 0});
  return count;
}

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeFlags) {
  sim::Called("PeekMessageA");
  ++gWorld.PeekCalls;
  sim::ThreadModel& thread = gWorld.Thread;
  if (!thread.On || !(removeFlags & PM_REMOVE)) {
    if (gWorld.Queue.empty()) return 0;
    *msg = gWorld.Queue.front();
    if (removeFlags & PM_REMOVE) gWorld.Queue.pop_front();
    return 1;
  }
  if ((removeFlags >> 16) != 0 && thread.SentDuringPeeks > 0) {
    --thread.SentDuringPeeks;
    return 0;
  }
  // Posted messages come before the user's input; a key message passes the
  // hook as it is taken, and one that the hook swallows is gone.
  for (;;) {
    const bool posted = !gWorld.Queue.empty();
    if (!posted && (thread.Input.empty() || (removeFlags & PM_QS_POSTMESSAGE))) return 0;
    auto& from = posted ? gWorld.Queue : thread.Input;
    *msg = from.front();
    from.pop_front();
    if (!sim::IsKeyMessage(msg->message) || !thread.KeyHook || (posted && !thread.PostedKeysPassHook)) return 1;
    ++thread.HookCalls;
    if (thread.KeyHook(HC_ACTION, msg->wParam, msg->lParam) == 0) return 1;
  }
}

DWORD MsgWaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
  sim::Called("MsgWaitForMultipleObjects");
  gWorld.Waits.push_back(milliseconds);
  if (!gWorld.Queue.empty()) return WAIT_OBJECT_0;
  if (gWorld.WaitsSleep) gWorld.Ticks += milliseconds;
  return WAIT_TIMEOUT;
}

DWORD GetQueueStatus(UINT flags) {
  sim::Called("GetQueueStatus");
  const bool posted = (flags & QS_POSTMESSAGE) && !gWorld.Queue.empty();
  return posted ? QS_POSTMESSAGE << 16 : 0;
}

BOOL TranslateMessage(const MSG* msg) {
  sim::Called("TranslateMessage");
  gWorld.Translated.push_back(*msg);
  if (gWorld.Thread.On && msg->message == WM_KEYDOWN) {
    const int c = sim::CharOfKey(msg->wParam);
    if (c >= 0) gWorld.Queue.push_back(sim::Msg(WM_CHAR, static_cast<WPARAM>(c), msg->lParam, msg->hwnd));
  }
  return 1;
}

LRESULT DispatchMessageA(const MSG* msg) {
  sim::Called("DispatchMessageA");
  gWorld.Dispatched.push_back(*msg);
  if (gWorld.Thread.On) {
    auto edit = gWorld.Thread.Edits.find(msg->hwnd);
    if (edit != gWorld.Thread.Edits.end()) sim::EditMessage(edit->second, *msg);
  }
  if (gWorld.OnDispatch) gWorld.OnDispatch(*msg);
  return 0;
}

void PostQuitMessage(int exitCode) {
  sim::Called("PostQuitMessage");
  gWorld.QuitPosts.push_back(exitCode);
  gWorld.Queue.push_back(sim::Msg(WM_QUIT, static_cast<WPARAM>(exitCode)));
}

BOOL AllowSetForegroundWindow(DWORD processId) {
  sim::Called("AllowSetForegroundWindow");
  gWorld.ForegroundAllowed.push_back(processId);
  return 1;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  sim::Called("GetWindowThreadProcessId");
  auto it = gWorld.WindowProcess.find(window);
  if (processId) *processId = it == gWorld.WindowProcess.end() ? 0 : it->second;
  auto thread = gWorld.WindowThread.find(window);
  return thread == gWorld.WindowThread.end() ? 0 : thread->second;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  sim::Called("MessageBoxA");
  gWorld.MessageBoxes.push_back({owner, text ? text : "", caption ? caption : "", type});
  return 1;
}

HANDLE CreateFileMappingA(HANDLE, void*, DWORD, DWORD, DWORD sizeLow, const char* name) {
  sim::Called("CreateFileMappingA");
  ++gWorld.MappingCalls;
  if (gWorld.FailCreateMapping || (name && gWorld.FailMappingName == name)) {
    gWorld.LastError = 8;  // ERROR_NOT_ENOUGH_MEMORY
    return nullptr;
  }
  std::string key = name ? name : "";
  auto& slot = gWorld.Mappings[key];
  if (slot) {
    gWorld.LastError = ERROR_ALREADY_EXISTS;
  } else {
    slot = std::make_shared<sim::World::Mapping>();
    slot->Name = key;
    slot->Bytes.assign(sizeLow, 0);
    gWorld.LastError = 0;
  }
  ++slot->Holders;
  HANDLE h = sim::NewHandle();
  gWorld.MappingHandles[h] = slot;
  return h;
}

void* MapViewOfFile(HANDLE mapping, DWORD, DWORD, DWORD, std::size_t bytes) {
  sim::Called("MapViewOfFile");
  ++gWorld.MappingCalls;
  auto it = gWorld.MappingHandles.find(mapping);
  // As Windows does, a view larger than the mapping is refused.
  if (gWorld.FailMapView || it == gWorld.MappingHandles.end() || bytes > it->second->Bytes.size()) {
    gWorld.LastError = 5;  // ERROR_ACCESS_DENIED
    return nullptr;
  }
  ++it->second->Holders;
  void* view = it->second->Bytes.data();
  gWorld.Views.emplace_back(view, it->second);
  return view;
}

BOOL UnmapViewOfFile(const void* view) {
  sim::Called("UnmapViewOfFile");
  ++gWorld.MappingCalls;
  auto& views = gWorld.Views;
  auto it = std::find_if(views.begin(), views.end(), [&](const auto& v) { return v.first == view; });
  if (gWorld.FailUnmapView || it == views.end()) return 0;
  auto mapping = it->second;
  views.erase(it);
  sim::Release(mapping);
  return 1;
}

BOOL CloseHandle(HANDLE handle) {
  sim::Called("CloseHandle");
  ++gWorld.MappingCalls;
  if (gWorld.FailCloseHandle) return 0;
  if (auto it = gWorld.MappingHandles.find(handle); it != gWorld.MappingHandles.end()) {
    auto mapping = it->second;
    gWorld.MappingHandles.erase(it);
    sim::Release(mapping);
    return 1;
  }
  if (sim::gSnapshots.erase(handle)) {
    --gWorld.OpenSnapshots;
    return 1;
  }
  if (sim::gTokens.erase(handle)) {
    --gWorld.OpenTokens;
    return 1;
  }
  return 0;
}

DWORD GetLastError() { sim::Called("GetLastError"); return gWorld.LastError; }

HANDLE CreateToolhelp32Snapshot(DWORD, DWORD processId) {
  sim::Called("CreateToolhelp32Snapshot");
  gWorld.LastSnapshotProcessId = processId;
  if (gWorld.FailSnapshot) return INVALID_HANDLE_VALUE;
  HANDLE h = sim::NewHandle();
  sim::gSnapshots[h] = 0;
  ++gWorld.OpenSnapshots;
  return h;
}

BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) {
  sim::Called("Process32First");
  auto it = sim::gSnapshots.find(snapshot);
  if (it == sim::gSnapshots.end()) return 0;
  it->second = 0;
  return sim::FillEntry(snapshot, entry);
}

BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) {
  sim::Called("Process32Next");
  return sim::FillEntry(snapshot, entry);
}

namespace {

UINT ProfileInt(const std::string& s, const std::string& k, int fallback, const std::string& f) {
  gWorld.IniReads.push_back(f + "|" + s + "|" + k);
  auto fi = gWorld.IniFiles.find(f);
  if (f.empty() || fi == gWorld.IniFiles.end()) return static_cast<UINT>(fallback);
  for (const auto& [name, keys] : fi->second) {
    if (!sim::SameText(name, s)) continue;
    for (const auto& [kname, value] : keys)
      if (sim::SameText(kname, k)) return static_cast<UINT>(std::strtol(value.c_str(), nullptr, 10));
  }
  return static_cast<UINT>(fallback);
}

}  // namespace

UINT GetPrivateProfileIntA(const char* section, const char* key, int fallback, const char* file) {
  sim::Called("GetPrivateProfileIntA");
  return ProfileInt(sim::Utf8OfAnsi(section), sim::Utf8OfAnsi(key), fallback, sim::Utf8OfAnsi(file));
}

UINT GetPrivateProfileIntW(const char16_t* section, const char16_t* key, int fallback, const char16_t* file) {
  sim::Called("GetPrivateProfileIntW");
  ++gWorld.WideIniReads;
  return ProfileInt(sim::Utf8OfWide(section), sim::Utf8OfWide(key), fallback, sim::Utf8OfWide(file));
}

int MultiByteToWideChar(UINT, DWORD, const char* text, int length, char16_t* wide, int wideLength) {
  sim::Called("MultiByteToWideChar");
  const std::size_t n = length < 0 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
  if (wideLength == 0) return static_cast<int>(n);
  if (n > static_cast<std::size_t>(wideLength)) {
    gWorld.LastError = 122;  // ERROR_INSUFFICIENT_BUFFER
    return 0;
  }
  for (std::size_t i = 0; i < n; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return static_cast<int>(n);
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  sim::Called("GetModuleFileNameA");
  auto it = gWorld.Modules.find(module);
  if (it == gWorld.Modules.end() || size == 0) return 0;
  const std::string name = sim::AnsiOfUtf8(it->second);
  DWORD n = std::min<DWORD>(static_cast<DWORD>(name.size()), size - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  // A name cut to fit returns the buffer's size, as Windows does.
  return n < name.size() ? size : n;
}

DWORD GetCurrentProcessId() { sim::Called("GetCurrentProcessId"); return gWorld.CurrentProcessId; }
HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }  // the pseudo handle, -1

BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  sim::Called("OpenProcessToken");
  sim::Called("GetCurrentProcess");
  if (gWorld.FailOpenToken || process != GetCurrentProcess() || !(access & TOKEN_QUERY) || token == nullptr) {
    gWorld.LastError = 5;  // ERROR_ACCESS_DENIED
    return 0;
  }
  *token = sim::NewHandle();
  sim::gTokens[*token] = 1;
  ++gWorld.OpenTokens;
  return 1;
}

BOOL GetTokenInformation(HANDLE token, int infoClass, void* info, DWORD length, DWORD* returned) {
  sim::Called("GetTokenInformation");
  ++gWorld.TokenQueries;
  if (!sim::gTokens.count(token)) return 0;
  // The label record, then the SID it points to: S-1-16-<level>.
  constexpr DWORD kLabelSize = sizeof(TOKEN_MANDATORY_LABEL) + sizeof(SID);
  const DWORD needed = infoClass == TokenIntegrityLevel ? kLabelSize : infoClass == TokenIsAppContainer ? 4 : 0;
  if (needed == 0 || (infoClass == TokenIsAppContainer && gWorld.NoTokenIsAppContainer)) {
    gWorld.LastError = 87;  // ERROR_INVALID_PARAMETER
    return 0;
  }
  if (returned) *returned = needed;
  if (info == nullptr || length < needed) {
    gWorld.LastError = 122;  // ERROR_INSUFFICIENT_BUFFER
    return 0;
  }
  if (infoClass == TokenIsAppContainer) {
    const DWORD yes = gWorld.TokenAppContainer ? 1 : 0;
    std::memcpy(info, &yes, sizeof yes);
    return 1;
  }
  auto* label = static_cast<TOKEN_MANDATORY_LABEL*>(info);
  auto* sid = reinterpret_cast<SID*>(label + 1);
  *sid = SID{1, 1, {0, 0, 0, 0, 0, 16}, {gWorld.TokenIntegrity}};
  label->Sid = sid;
  label->Attributes = 0x20;  // SE_GROUP_INTEGRITY
  return 1;
}
DWORD GetCurrentThreadId() { sim::Called("GetCurrentThreadId"); return gWorld.CurrentThreadId; }

DWORD GetTickCount() {
  sim::Called("GetTickCount");
  DWORD now = gWorld.Ticks;
  gWorld.Ticks += gWorld.TickStep;
  if (gWorld.OnTick) gWorld.OnTick(now);
  return now;
}

void ExitProcess(UINT exitCode) {
  sim::Called("ExitProcess");
  gWorld.ExitCodes.push_back(exitCode);
  throw sim::ProcessExit{exitCode};
}

}  // namespace kl::win
