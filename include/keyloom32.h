/* Keyloom32.dll and Keyloom64.dll: the interface for a controlling program
 * (C or C++), of either width.
 *
 * A 32-bit program loads Keyloom32.dll, a 64-bit one Keyloom64.dll
 * (KEYLOOM_DLL_NAME names the one of the program's own width). Windows loads
 * each into the programs of its own width only; both share one configuration
 * block, so what a controller writes through either library is what both
 * hooks read. Each has the same ten exports, at the same ordinals; on 32-bit
 * Windows they use __stdcall, on 64-bit Windows the one calling convention.
 *
 * Load the library, then call, in this order: SetIniFilePath,
 * SetTranslationTable, SetSomeGlobals, ClearMacros and AddMacro for each
 * macro, SetUnicodeTable where the library has it, and SetKeyboardHook with
 * the window that is to receive the notifications. RemoveKeyboardHook
 * removes the hook again.
 *
 * Notifications arrive as PostMessage(window, WM_USER, code, lParam), with
 * lParam 0; once a controller sets the Unicode block's FirstKeyWanted (the 16
 * bits at offset 6 of "Keyloom.Unicode"), KEYLOOM_NC_FIRST_KEY carries the
 * first key's character (as the translation table holds it) in lParam.
 *
 * The key that starts a sequence and the time a sequence waits for its next
 * key live in the extension page behind the Unicode block (offset 16384 of
 * "Keyloom.Unicode"), at its offset 522: one byte, the compose key (0 the
 * Ctrl tap, 1 the right Alt, 2 the right Ctrl, 3 the application key, 4 Caps
 * Lock, 5 Scroll Lock, 6 Pause, 7 Insert, 8 Shift tapped twice; any other
 * value the Ctrl tap), and at 524 32 bits, the limit in milliseconds (0 for
 * none). Both are zero in a new mapping. Bytes 1024 to 3071 of the
 * extension are the library's own: SetUnicodeTable keeps an index of the
 * table there, which a controller leaves alone.
 *
 * The load fails in a process where the shared block "Keyloom" cannot be
 * created or mapped whole (its name taken, or a mapping of that name made
 * smaller by another program): after an error box captioned "Application
 * Error", or without one in an AppContainer or a process below medium
 * integrity. */
#ifndef KEYLOOM32_H
#define KEYLOOM32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define KEYLOOM_API __stdcall
#else
#define KEYLOOM_API
#endif

/* The library of this program's width, and the text its GetDllIdentStr
 * writes after the length byte 15. */
#if defined(_WIN64)
#define KEYLOOM_DLL_NAME "Keyloom64.dll"
#define KEYLOOM_IDENT "v2.01 for Win64"
#else
#define KEYLOOM_DLL_NAME "Keyloom32.dll"
#define KEYLOOM_IDENT "v2.01 for Win95"
#endif

/* Notification codes (wParam of the WM_USER message). */
enum {
  KEYLOOM_NC_COMMAND_HH = 100,     /* the pair H H was typed */
  KEYLOOM_NC_COMMAND_MM = 103,     /* the pair M M was typed */
  KEYLOOM_NC_COMPOSE_END = 200,    /* a pair was handled, or a sequence cancelled */
  KEYLOOM_NC_COMPOSE_START = 201,  /* a lone Ctrl tap began a sequence */
  KEYLOOM_NC_FIRST_KEY = 202,      /* the first key of the pair was taken */
  KEYLOOM_NC_NEXT_KEY = 203,       /* a further key was taken and the sequence goes on (posted only when
                                      the Unicode block's FirstKeyWanted asks; lParam: its character, or 8
                                      for Backspace taking back a digit after 0 x) */
  KEYLOOM_NC_DECIMAL_TOGGLED = 300 /* the pair D D switched the keypad decimal replacement */
};

/* Bits of TSomeGlobals.BeepFlags. */
#define KEYLOOM_BF_BEEP_ON_UNRESOLVED 0x1u
#define KEYLOOM_BF_BEEP_ON_CANCEL 0x2u

/* Bits of a program's value in the settings file's "Compatibility" section. */
#define KEYLOOM_CF_CONTROLS_AS_KEYS 0x1
#define KEYLOOM_CF_NO_MACRO_DELAYS 0x2
/* The controlling program types in this program from outside (its low-level
 * path); the library hands every key on there. */
#define KEYLOOM_CF_CONTROLLER_TYPES 0x4
/* Keyloom does nothing in this program: the library hands every key on, and
 * a controller's low-level path leaves its windows alone. */
#define KEYLOOM_CF_OFF 0x8

/* Macro text control bytes, each followed by one operand byte. */
#define KEYLOOM_MACRO_DELAY 1 /* 1, d: pause d x 100 ms; as the first two bytes: delay before every step */
#define KEYLOOM_MACRO_KEY 2   /* 2, v: press and release virtual key v */

/* The settings record of SetSomeGlobals: 11 bytes are read. */
#pragma pack(push, 1)
typedef struct TSomeGlobals {
  uint8_t AllowReversed;  /* nonzero: also look pairs up with their characters swapped */
  uint8_t IgnoreCase;     /* nonzero: also look pairs up in other letter cases */
  uint8_t Reserved[2];
  uint32_t BeepFlags;     /* KEYLOOM_BF_* */
  uint8_t SimpleBeep;     /* nonzero: MessageBeep(0xFFFF), else MessageBeep(0) */
  uint8_t DecimalReplace; /* nonzero: the keypad decimal key types DecimalChar */
  uint8_t DecimalChar;
} TSomeGlobals;

/* One entry of SetUnicodeTable's table: the keys' characters as the
 * translation table would hold them, and the character they type. A pair has
 * Third and Fourth 0. A sequence of three keys (Fourth 0) or four carries
 * KEYLOOM_LONGER_SEQUENCE in CodePoint beside the code point: a library older
 * than such sequences cannot type that value and leaves the record out. */
#define KEYLOOM_LONGER_SEQUENCE 0x80000000u
/* A result of several characters (a word, a character and its variation
 * selector): CodePoint is KEYLOOM_TEXT_RESULT | n (| KEYLOOM_LONGER_SEQUENCE
 * for three or four keys), n its UTF-16 units, 1 to 64, and the next
 * (n + 2) / 3 records carry them: First 0, Second the record's units (1 to
 * 3), and the units, little-endian, at bytes 2 to 7 of the record. A library
 * older than text results cannot type that CodePoint, and takes no record
 * whose First is 0: it leaves all of them out. */
#define KEYLOOM_TEXT_RESULT 0x40000000u
#define KEYLOOM_TEXT_RESULT_MAX 64
typedef struct TUnicodeEntry {
  uint8_t First;
  uint8_t Second;
  uint8_t Third;      /* 0 for a pair */
  uint8_t Fourth;     /* 0 for a pair or three keys */
  uint32_t CodePoint; /* U+0020 to U+10FFFF, no surrogate, or KEYLOOM_TEXT_RESULT | n; | KEYLOOM_LONGER_SEQUENCE for three or four keys */
} TUnicodeEntry;
#pragma pack(pop)

/* Strings marked "length-prefixed" are a length byte n followed by n
 * characters, passed as the address of the length byte. */

void KEYLOOM_API PrintTargetName(void); /* ordinal 1 */

/* 2: NUL-terminated, at most 126 characters. NULL, or a longer path (one
 * that would not fit with its NUL), stores the empty path: no settings file,
 * every program's value 0; a longer path is never cut to another file's name. */
void KEYLOOM_API SetIniFilePath(const char* path);

/* 3: NUL-terminated, at most 1023 kept; NULL is the empty table. */
void KEYLOOM_API SetTranslationTable(const char* table);

/* 4: NULL sets every option to 0 (DecimalChar too). */
void KEYLOOM_API SetSomeGlobals(const TSomeGlobals* settings);

int32_t KEYLOOM_API SetKeyboardHook(void* notifyWindow); /* 5: 0 installed, 603 not installed */
int KEYLOOM_API RemoveKeyboardHook(void);                /* 6: nonzero when removed */

/* 7: writes 16 bytes, length-prefixed: KEYLOOM_IDENT; NULL: writes nothing. */
void KEYLOOM_API GetDllIdentStr(unsigned char* buffer);

void KEYLOOM_API ClearMacros(void); /* 8 */

/* 9: both length-prefixed; a NULL key or text adds no macro. */
void KEYLOOM_API AddMacro(const unsigned char* key, const unsigned char* text);

/* 10: the Unicode table, consulted for a pair that the translation table, the
 * commands and the macros leave unresolved; typed as WM_CHAR through
 * PostMessageW. Entries with a zero character or a code point below U+0020,
 * a surrogate or beyond U+10FFFF are left out, and text results whose
 * units are no such characters; of the same sequence the first is kept; at
 * most 1983 are stored, of every length, fewer by a quarter of the text
 * results' units. Returns how many sequences were stored. Older
 * libraries have no such export: look it up with GetProcAddress. */
int32_t KEYLOOM_API SetUnicodeTable(const TUnicodeEntry* entries, int32_t count);

#ifdef __cplusplus
}
#endif

#endif /* KEYLOOM32_H */
