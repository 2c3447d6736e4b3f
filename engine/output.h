// Where the compose machine's results go.
//
// The machine decides what to type; an output types it. The library's own
// output posts messages to the window that has the focus, on the hook's
// thread (kPostedOutput, output/posted.h); a controlling program that runs
// the machine over keys it sees at the low level gives its own, which queues
// what it types for another thread. The rules that choose what to type (cfControlsAsKeys,
// the macro steps, the command pairs) stay with their callers, once.
#pragma once

#include <cstdint>

namespace kl {

struct TProcess;

struct TOutput {
  void (*Char)(const TProcess& process, std::uint8_t c);      // one character of the ANSI code page
  void (*Key)(const TProcess& process, std::uint8_t vk);      // one key press: down, then up
  void (*Unicode)(const TProcess& process, std::uint32_t cp);  // a code point IsTypableCodePoint accepts
  void (*Decimal)(const TProcess& process, std::uint8_t c);   // the keypad decimal key's replacement
  // A macro's pause of more than ms milliseconds; false once the playback
  // must stop waiting (the thread's WM_QUIT).
  bool (*Wait)(const TProcess& process, std::int32_t ms);
  // Before a macro types its next step behind a key press: lets the key press
  // take effect first (a posted key-down makes its character only when the
  // thread's loop translates it); false as Wait. Null for an output that
  // types in order by itself.
  bool (*Settle)(const TProcess& process);
};

}  // namespace kl
