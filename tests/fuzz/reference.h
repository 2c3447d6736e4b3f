// Plain models of the library's rules, written for clarity and not for speed,
// that the fuzz targets hold the library to: the pair lookup, the key table,
// the macro search and playback, the identification line, one hook call and
// what start-up finds.
//
// Where the rules leave a choice to the library, the model makes the choice
// the library made (and says so); everything else follows the rules as they
// are written, one step at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/process.h"
#include "engine/shared_block.h"
#include "platform/sim/sim.h"

namespace kl::ref {

using sim::Post;

constexpr win::LPARAM kDown = 1;
constexpr win::LPARAM kUp = static_cast<win::LPARAM>(0xC0000001u);

inline std::uint8_t SmallOf(std::uint8_t c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; }
inline std::uint8_t CapitalOf(std::uint8_t c) { return c >= 'a' && c <= 'z' ? c & ~0x20 : c; }

// ---- The pair lookup ----

// The text ends at its first NUL, or at the end of its 1024-byte field.
inline int TextLength(const std::uint8_t* text) {
  for (int i = 0; i < static_cast<int>(kTranslationTableSize); ++i)
    if (text[i] == 0) return i;
  return static_cast<int>(kTranslationTableSize);
}

// The first start of key (its characters up to the first zero, at most two).
inline int Find(const std::uint8_t* text, int length, std::uint8_t k0, std::uint8_t k1) {
  const int width = k0 == 0 ? 0 : k1 == 0 ? 1 : 2;
  if (width == 0) return -1;
  for (int s = 0; s + width <= length; ++s)
    if (text[s] == k0 && (width == 1 || text[s + 1] == k1)) return s;
  return -1;
}

// The ten attempts as a table. The result stands two places after the start
// of the first occurrence found; at or past the text's end there is none (for
// a one-character key found at the text's last place the library, free to
// choose, gives 0 as well).
inline std::uint8_t LookupPair(const std::uint8_t* text, std::uint8_t x, std::uint8_t y, bool reversed,
                               bool ignoreCase) {
  const int length = TextLength(text);
  const std::uint8_t sx = SmallOf(x), sy = SmallOf(y), cx = CapitalOf(x), cy = CapitalOf(y);
  const struct {
    bool made;
    std::uint8_t a, b;
  } attempts[10] = {
      {true, x, y},
      {reversed, y, x},
      {ignoreCase, sx, sy},
      {ignoreCase, sx, cy},
      {ignoreCase, cx, cy},
      {ignoreCase, cx, sy},
      {reversed && ignoreCase, sy, sx},
      {reversed && ignoreCase, sy, cx},
      {reversed && ignoreCase, cy, cx},
      {reversed && ignoreCase, cy, sx},
  };
  for (const auto& a : attempts) {
    if (!a.made) continue;
    const int at = Find(text, length, a.a, a.b);
    if (at >= 0) return at + 2 < length ? text[at + 2] : 0;
  }
  return 0;
}

// ---- Keys to characters ----

struct TToggles {
  bool NumLock = false;
  bool CapsLock = false;
};

inline std::uint8_t KeyToChar(const TSharedBlock& block, bool shift, TToggles toggles, std::uint32_t vk) {
  static constexpr std::uint8_t keypad[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                              '8', '9', '*', '+', 0,   '-', '.', '/'};
  if (vk >= 0x60 && vk <= 0x6F) return toggles.NumLock ? keypad[vk - 0x60] : 0;
  if (vk > 0xFF) return 0;  // no key has a code this high; the library gives nothing for it
  std::uint8_t c = block.KeyCharTable[(shift ? 256 : 0) + vk];
  if (toggles.CapsLock) {
    if (c >= 'a' && c <= 'z') return c & ~0x20;
    if (c >= 'A' && c <= 'Z') return c | 0x20;
  }
  return c;
}

// ---- Output ----

// The keys that edit, move the caret or type a character (the key table says
// which type one in its layout), and the keypad decimal key: the decimal
// replacement posts no key-down of these.
inline bool KeyActsOnText(const TSharedBlock& block, std::uint8_t vk) {
  if (block.KeyCharTable[vk] || block.KeyCharTable[256 + vk]) return true;
  static constexpr std::uint8_t single[] = {0x08, 0x09, 0x0D, 0x1B, 0x2D, 0x2E, 0xE2, 0xE7};
  for (std::uint8_t k : single)
    if (vk == k) return true;
  static constexpr std::uint8_t ranges[][2] = {{0x20, 0x28}, {0x30, 0x39}, {0x41, 0x5A},
                                              {0x60, 0x6F}, {0xBA, 0xC0}, {0xDB, 0xDF}};
  for (const auto& r : ranges)
    if (vk >= r[0] && vk <= r[1]) return true;
  return false;
}

inline void SendChar(std::vector<Post>& out, win::HWND focus, std::int32_t compat, std::uint8_t c) {
  if ((compat & cfControlsAsKeys) && c < 32) {
    out.push_back({focus, win::WM_KEYDOWN, c, kDown});
    out.push_back({focus, win::WM_KEYUP, c, kUp});
  } else {
    out.push_back({focus, win::WM_CHAR, c, kDown});
  }
}

inline void SendKey(std::vector<Post>& out, win::HWND focus, std::uint8_t vk) {
  out.push_back({focus, win::WM_KEYDOWN, vk, kDown});
  out.push_back({focus, win::WM_KEYUP, vk, kUp});
}

inline void PrintTargetName(std::vector<Post>& out, win::HWND focus, std::int32_t compat, const char* exePath) {
  std::string path(exePath, strnlen(exePath, kExePathMax + 1));
  const std::size_t sep = path.find_last_of(":\\");
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  name = name.substr(0, 255);
  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(compat));
  for (char c : name + "=" + number) SendChar(out, focus, compat, static_cast<std::uint8_t>(c));
}

// ---- Macros ----

// The slot the search finds for one key, or -1. A count above 75 scans the
// 75 slots there are.
inline int FindSlot(const TSharedBlock& block, std::uint8_t c1, std::uint8_t c2) {
  const std::int32_t count = std::min<std::int32_t>(block.MacroCount, kMacroSlots);
  for (std::int32_t i = 0; i < count; ++i) {
    const TMacroSlot& slot = block.Macros[i];
    if (slot.Key[0] == c1 && slot.Key[1] == c2 && slot.Key[2] == 0) return i;
  }
  return -1;
}

inline int CaseVariantSlot(const TSharedBlock& block, std::uint8_t c1, std::uint8_t c2) {
  const std::uint8_t l1 = c1 | 0x20, l2 = c2 | 0x20, u1 = CapitalOf(l1), u2 = CapitalOf(l2);
  const std::uint8_t variants[4][2] = {{l1, l2}, {l1, u2}, {u1, u2}, {u1, l2}};
  for (const auto& v : variants)
    if (int s = FindSlot(block, v[0], v[1]); s >= 0) return s;
  return -1;
}

// Which slot TryMacro plays for the pair, or -1.
inline int MacroSlotFor(const TSharedBlock& block, std::uint8_t c1, std::uint8_t c2) {
  const bool ignoreCase = block.IgnoreCase != 0, reversed = block.AllowReversed != 0;
  int s = FindSlot(block, c1, c2);
  if (s < 0 && ignoreCase) s = CaseVariantSlot(block, c1, c2);
  if (s < 0 && reversed) s = FindSlot(block, c2, c1);
  if (s < 0 && ignoreCase && reversed) s = CaseVariantSlot(block, c2, c1);
  return s;
}

// What playing a slot posts, and how many steps it takes. A control byte that
// ends the text has no operand: the library makes it no step.
inline int PlayMacro(std::vector<Post>& out, win::HWND focus, std::int32_t compat, const TMacroSlot& slot) {
  const int length = std::min<int>(slot.Length, kMacroTextMax);
  const std::uint8_t* text = slot.Text;
  int steps = 0;
  int at = 0;
  if (length > 0 && text[0] == 1) at = 2;
  for (; at < length; ++at) {
    const std::uint8_t b = text[at];
    if (b == 1 || b == 2) {
      if (at + 1 >= length) break;
      const std::uint8_t operand = text[++at];
      if (b == 2) SendKey(out, focus, operand);
    } else {
      SendChar(out, focus, compat, b);
    }
    ++steps;
  }
  return steps;
}

// Whether playing the slot may pump the thread's messages: a delay or a
// pause, or a key press (whose character the queue is emptied for before the
// next step, or before a nested play returns).
inline bool MacroPumps(std::int32_t compat, const TMacroSlot& slot) {
  if (compat & cfNoMacroDelays) return false;
  const int length = std::min<int>(slot.Length, kMacroTextMax);
  for (int i = 0; i < length; ++i) {
    const std::uint8_t b = slot.Text[i];
    if (b == 1 || b == 2) return true;
    if ((compat & cfControlsAsKeys) && b < 32) return true;
  }
  return false;
}

// ---- One hook call ----

struct TWorld {
  win::HWND Focus = nullptr;
  std::int32_t CompatFlags = 0;
  const char* TargetExePath = "";
  TToggles Toggles;
  win::LRESULT NextHookResult = 0;
  bool MacrosBlocked = false;  // as many macros play already as may nest, or the keystroke started its last play
  bool Playing = false;        // a macro plays: this call comes from its wait
};

// Ctrl and Alt seen inside a sequence, and the keys and digits of a sequence
// kept open past its pair.
struct TModifierState {
  bool Ctrl = false, CtrlAlone = false, Alt = false;
  bool operator==(const TModifierState&) const = default;
};
struct TOpenSequence {
  std::uint8_t Keys[4] = {};
  int Count = 0;
  int Digits = 0;
  std::uint32_t CodePoint = 0;
  bool operator==(const TOpenSequence&) const = default;
};

struct TMachine {
  std::uint8_t State = csIdle;
  bool Composing = false;
  bool ShiftDown = false;
  bool ShiftHeldIn = false;  // Shift was down as the sequence began: its release reaches the window
  std::uint8_t Pair[2] = {};
  TLastEvent Last;
  TModifierState Mods;
  TOpenSequence Open;
  std::uint32_t ReleaseKey = 0;  // the key whose press ended the sequence
};

inline TMachine MachineOf(const TProcess& p) {
  TMachine m;
  m.State = p.ComposeState;
  m.Composing = p.Composing;
  m.ShiftDown = p.ShiftDown;
  m.ShiftHeldIn = p.ShiftHeldIn;
  m.Pair[0] = p.PendingPair[0];
  m.Pair[1] = p.PendingPair[1];
  m.Last = p.LastEvent;
  m.Mods = {p.Modifiers.Ctrl, p.Modifiers.CtrlAlone, p.Modifiers.Alt};
  for (int i = 0; i < 4; ++i) m.Open.Keys[i] = p.Longer.Keys[i];
  m.Open.Count = p.Longer.Count;
  m.Open.Digits = p.Longer.Digits;
  m.Open.CodePoint = p.Longer.CodePoint;
  m.ReleaseKey = p.ReleaseKey;
  return m;
}

inline bool SameMachine(const TMachine& a, const TMachine& b) {
  return a.State == b.State && a.Composing == b.Composing && a.ShiftDown == b.ShiftDown &&
         a.ShiftHeldIn == b.ShiftHeldIn && a.Pair[0] == b.Pair[0] &&
         a.Pair[1] == b.Pair[1] && a.Last.Code == b.Last.Code && a.Last.Key == b.Last.Key &&
         a.Last.Flags == b.Last.Flags && a.Mods == b.Mods && a.Open == b.Open &&
         a.ReleaseKey == b.ReleaseKey;
}

enum class TOutcome { None, Character, DecimalToggled, CommandHH, CommandII, CommandMM, Macro, Unresolved, Cancelled };

struct TStep {
  win::LRESULT Result = 0;
  TMachine After;
  std::vector<Post> Posts;   // what this call posts itself, in order
  std::vector<win::UINT> Beeps;
  bool HandedOn = false;     // CallNextHookEx was called
  bool FlipsDecimal = false; // the D D command
  bool MayNest = false;      // a macro that waits: nested calls may change the state
  TOutcome Outcome = TOutcome::None;
  int MacroSteps = 0;
};

// One call of the hook, from the rule tables, on the block as it is now.
inline TStep HookCall(const TSharedBlock& block, const TMachine& before, const TWorld& world, std::int32_t code,
                      std::uint32_t vk, std::uint32_t flags) {
  TStep s;
  s.After = before;
  TMachine& m = s.After;
  const auto notifyWindow = reinterpret_cast<win::HWND>(static_cast<std::uintptr_t>(block.NotifyWindow));
  auto notify = [&](std::uint32_t n) { s.Posts.push_back({notifyWindow, win::WM_USER, n, 0}); };
  auto beep = [&] { s.Beeps.push_back(block.SimpleBeep ? 0xFFFFu : 0u); };
  auto set = [&](std::uint8_t state) {
    m.State = state;
    m.Composing = state >= csAwaitFirst;
  };
  const bool down = (flags & 0x80000000u) == 0;

  // The controlling program types here, or Keyloom is off here (HandsKeysOn).
  if (world.CompatFlags & (cfControllerTypes | cfKeyloomOff)) {
    s.HandedOn = true;
    s.Result = world.NextHookResult;
    return s;
  }
  // A key with the flags the library posts with changes nothing: delivered,
  // or outside a sequence handed on when its code is not 0.
  if (flags == static_cast<std::uint32_t>(kDown) || flags == static_cast<std::uint32_t>(kUp)) {
    if (code != 0 && !before.Composing) {
      s.HandedOn = true;
      s.Result = world.NextHookResult;
    } else {
      s.Result = 0;
    }
    return s;
  }

  if (!before.Composing) {
    if (code != 0) {  // O1
      s.HandedOn = true;
      s.Result = world.NextHookResult;
    } else if (block.DecimalReplace && vk == 0x6E) {  // O2, O3
      if (down) {
        if (!KeyActsOnText(block, block.DecimalChar))
          s.Posts.push_back({world.Focus, win::WM_KEYDOWN, block.DecimalChar, kDown});
        SendChar(s.Posts, world.Focus, world.CompatFlags, block.DecimalChar);
        s.Result = 1;
      }
    } else if (vk == 0x10) {  // O4
      m.ShiftDown = down;
    } else if (before.State == csIdle) {  // O5, O6
      if (vk == 0x11 && down) set(csCtrlDown);
    } else if (before.State == csCtrlDown && vk != 0xE7) {  // O7, O8; VK_PACKET is no event between
      if (vk == 0x11 && !down) {
        set(csAwaitFirst);
        m.Mods = {};
        m.ShiftHeldIn = m.ShiftDown;
        notify(201);
      } else {
        set(csIdle);
      }
    }
    return s;
  }

  if (vk == 0xE7) return s;  // VK_PACKET: delivered, nothing changes
  s.Result = 1;
  if (code == before.Last.Code && vk == before.Last.Key && flags == before.Last.Flags) return s;  // I1
  m.Last = {code, static_cast<std::uint16_t>(vk), flags};
  if (vk == 0x14) {  // I2
    s.Result = 0;
    return s;
  }
  if (vk == 0x10) {  // I3; the release of a Shift held as the sequence began reaches its window
    if (down && !before.ShiftDown && before.State == csAwaitRelease && !world.Playing) {
      // A new press of Shift before the last key's release ends the
      // sequence as another key's press does (below).
      TMachine outside = m;
      outside.State = csIdle;
      outside.Composing = false;
      return HookCall(block, outside, world, code, vk, flags);
    }
    if (before.ShiftHeldIn && !down) s.Result = 0;
    m.ShiftDown = down;
    m.ShiftHeldIn = before.ShiftHeldIn && down;
    return s;
  }
  auto cancel = [&] {
    if (block.BeepFlags & bfBeepOnCancel) beep();
    set(csIdle);
    s.Result = 0;
    s.Outcome = TOutcome::Cancelled;
    notify(200);
  };
  // Ctrl and Alt: AltGr sends Ctrl then Alt, so a Ctrl press is delivered
  // and decides nothing until the next event; Ctrl released alone cancels,
  // Ctrl with another key cancels at that key, Ctrl then Alt or the right Alt
  // alone is AltGr. Not looked at once the pair is complete.
  if (before.State != csAwaitRelease) {
    TModifierState& mo = m.Mods;
    s.Result = 0;
    if (vk == 0x11) {
      if (down) {
        if (!mo.Ctrl) mo = {true, true, mo.Alt};
        return s;
      }
      if (mo.Ctrl) {
        const bool alone = mo.CtrlAlone;
        mo.Ctrl = mo.CtrlAlone = false;
        if (alone) cancel();
        return s;
      }
    } else if (vk == 0x12) {
      if (down && (mo.Ctrl || (flags & 0x01000000u))) {
        mo.Alt = true;
        mo.CtrlAlone = false;
        return s;
      }
      if (!down && mo.Alt) {
        mo.Alt = false;
        return s;
      }
    } else {
      mo.CtrlAlone = false;
    }
    s.Result = 1;
  }
  const bool pairKey = down && static_cast<std::int32_t>(vk) > 0x2F;
  if (down && before.State != csAwaitRelease && m.Mods.Ctrl && !m.Mods.Alt) {  // a shortcut: it reaches its window
    cancel();
    return s;
  }
  // With AltGr held a key types AltGr's character, from a table of the
  // thread's own layout; this target's thread reports no layout, so none.
  auto keyChar = [&](std::uint32_t key) -> std::uint8_t {
    if (m.Mods.Alt && !(key >= 0x60 && key <= 0x6F)) return 0;
    return KeyToChar(block, m.ShiftDown, world.Toggles, key);
  };
  // The end of a sequence kept open: the character it types, or the beep for none.
  auto endOpen = [&](std::uint32_t cp) {
    set(csAwaitRelease);
    m.ReleaseKey = vk;
    if (cp != 0) {
      std::vector<std::uint32_t> units;
      if (cp < 0x10000) {
        units = {cp};
      } else {
        units = {0xD800 + ((cp - 0x10000) >> 10), 0xDC00 + ((cp - 0x10000) & 0x3FF)};
      }
      for (std::uint32_t unit : units) s.Posts.push_back({world.Focus, win::WM_CHAR, unit, kDown, true});
      s.Outcome = TOutcome::Character;
    } else {
      if (block.BeepFlags & bfBeepOnUnresolved) beep();
      s.Outcome = TOutcome::Unresolved;
    }
    notify(200);
  };
  if (before.State == csAwaitFirst) {  // I4, I5
    if (!pairKey) {
      cancel();
    } else {
      set(csAwaitSecond);
      m.Pair[0] = keyChar(vk);
      notify(202);
    }
  } else if (before.State == csAwaitSecond) {  // I6, I7, I8
    if (!down) return s;
    if (!pairKey) {
      cancel();
      return s;
    }
    set(csAwaitRelease);
    m.ReleaseKey = vk;
    const std::uint8_t x = m.Pair[0], y = keyChar(vk);
    m.Pair[1] = y;
    auto both = [&](std::uint8_t letter) { return CapitalOf(x) == letter && CapitalOf(y) == letter; };
    if (std::uint8_t c = LookupPair(block.TranslationTable, x, y, block.AllowReversed, block.IgnoreCase)) {
      SendChar(s.Posts, world.Focus, world.CompatFlags, c);
      s.Outcome = TOutcome::Character;
    } else if (both('D')) {
      s.FlipsDecimal = true;
      notify(300);
      s.Outcome = TOutcome::DecimalToggled;
    } else if (both('H')) {
      notify(100);
      s.Outcome = TOutcome::CommandHH;
    } else if (both('I')) {
      PrintTargetName(s.Posts, world.Focus, world.CompatFlags, world.TargetExePath);
      s.Outcome = TOutcome::CommandII;
    } else if (both('M')) {
      notify(103);
      s.Outcome = TOutcome::CommandMM;
    } else if (int slot = world.MacrosBlocked ? -1 : MacroSlotFor(block, x, y); slot >= 0) {
      s.MacroSteps = PlayMacro(s.Posts, world.Focus, world.CompatFlags, block.Macros[slot]);
      s.MayNest = MacroPumps(world.CompatFlags, block.Macros[slot]);
      s.Outcome = TOutcome::Macro;
    } else {
      // Unresolved. This target has no Unicode table, so no longer sequence
      // begins; the start 0 x (the x in either case) awaits hex digits.
      m.Open = {{x, y, 0, 0}, 2, 0, 0};
      if (x == '0' && (y | 0x20) == 'x') {
        set(csAwaitDigit);
        return s;
      }
      if (block.BeepFlags & bfBeepOnUnresolved) beep();
      s.Outcome = TOutcome::Unresolved;
    }
    notify(200);
  } else if (before.State == csAwaitMore) {  // never open without a Unicode table: its key ends it
    if (!down) return s;
    if (!pairKey) {
      cancel();
      return s;
    }
    m.Open.Keys[m.Open.Count++] = keyChar(vk);
    endOpen(0);
  } else if (before.State == csAwaitDigit) {
    if (!down) return s;
    TOpenSequence& open = m.Open;
    if (vk == 0x08) {  // Backspace takes a digit back
      if (open.Digits == 0) {
        cancel();
      } else {
        --open.Digits;
        open.CodePoint >>= 4;
      }
      return s;
    }
    if (vk == 0x20 || vk == 0x0D) {  // Space or Enter types the character
      if (open.Digits == 0) {
        cancel();
      } else {
        const std::uint32_t cp = open.CodePoint;
        endOpen(cp >= 0x20 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) ? cp : 0);
      }
      return s;
    }
    const std::uint8_t c = static_cast<std::int32_t>(vk) > 0x2F ? keyChar(vk) : 0;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) {
      cancel();
    } else if (open.Digits == 6) {  // a seventh digit
      if (block.BeepFlags & bfBeepOnUnresolved) beep();
    } else {
      ++open.Digits;
      open.CodePoint = open.CodePoint << 4 | static_cast<std::uint32_t>(digit);
    }
  } else {  // csAwaitRelease
    if (!down) {  // any key's release ends the sequence
      set(csIdle);
      s.Result = 0;
    } else if (vk != before.ReleaseKey && !world.Playing) {
      // Another key pressed before the last one's release ends it too, and
      // is then a key outside a sequence. The last key's repeats, and every
      // key pressed while a macro plays, are swallowed.
      TMachine outside = m;
      outside.State = csIdle;
      outside.Composing = false;
      return HookCall(block, outside, world, code, vk, flags);
    }
  }
  return s;
}

// ---- Start-up ----

// The part of a path after its last colon or backslash, at most 255 characters.
inline std::string ExtractName(const std::string& path) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (path[i] == ':' || path[i] == '\\') from = i + 1;
  return path.substr(from, 255);
}

// The settings file as IniPath names it: at most 127 characters, ending at
// the first NUL.
inline std::string IniFileOf(const TSharedBlock& block) {
  const std::size_t n = std::min<std::size_t>(block.IniPath[0], kIniPathMax);
  std::string file(reinterpret_cast<const char*>(block.IniPath + 1), n);
  return file.substr(0, file.find('\0'));
}

}  // namespace kl::ref
