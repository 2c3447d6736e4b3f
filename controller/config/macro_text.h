// The readable forms of bytes in the settings file: \xNN escapes, and the
// macro text language that turns {wait 5}, {key 13} and the like into the
// control bytes of a macro. Pure logic over bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace klctl {

// Replaces each \xNN (two hex digits) by its byte and each \\ by one
// backslash; every other byte stands for itself. Any other backslash is an
// error, described in error.
std::optional<std::string> DecodeEscapes(std::string_view text, std::string& error);

// Encodes a macro text:
//   {wait N}     pause of N x 100 ms (bytes 1, N; as the first step 1, 0, 1, N,
//                since 1, N at the very start would be the per-step delay)
//   {delay N}    per-step delay of N x 100 ms; only as the very first thing
//   {key N}      key press of virtual key N (decimal or 0xNN): bytes 2, N
//   {enter} {tab} {esc} {backspace} {delete} {home} {end} {left} {right} {up} {down}
//                key presses of those keys
//   {{           a literal {
//   \xNN, \\     escapes as in DecodeEscapes; \x01 and \x02 are refused, being
//                the control bytes
// Anything else is a character. The result is at most kl::kMacroTextMax
// bytes, the longest macro text the library keeps.
std::optional<std::string> EncodeMacroText(std::string_view text, std::string& error);

// The readable form of an encoded macro text, in the language above:
// EncodeMacroText gives the same bytes back for it.
std::string ReadableMacroText(std::string_view encoded);

}  // namespace klctl
