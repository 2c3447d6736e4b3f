#include "controller/config/macro_text.h"

#include <cstdint>

#include "controller/config/ascii_case.h"
#include "engine/code_point_input.h"
#include "engine/shared_block.h"
#include "include/keyloom32.h"

namespace klctl {
namespace {

// Reads one escape at text[i] (a backslash) into byte; returns its length, or
// 0 with error set.
std::size_t ReadEscape(std::string_view text, std::size_t i, char& byte, std::string& error) {
  if (i + 1 < text.size() && text[i + 1] == '\\') {
    byte = '\\';
    return 2;
  }
  if (i + 3 < text.size() && text[i + 1] == 'x') {
    const int high = kl::HexDigitValue(static_cast<std::uint8_t>(text[i + 2]));
    const int low = kl::HexDigitValue(static_cast<std::uint8_t>(text[i + 3]));
    if (high >= 0 && low >= 0) {
      byte = static_cast<char>(high * 16 + low);
      return 4;
    }
  }
  error = "bad escape \"" + std::string(text.substr(i, 4)) + "\": write \\xNN with two hex digits, or \\\\";
  return 0;
}

// A number from 0 to 255, in decimal or as 0xNN.
std::optional<int> ReadNumber(std::string_view s) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : s) {
    const int digit = kl::HexDigitValue(static_cast<std::uint8_t>(c));
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base + digit;
  }
  if (value > 255) return std::nullopt;
  return value;
}

struct TNamedKey {
  const char* Name;
  std::uint8_t Vk;
};
constexpr TNamedKey kNamedKeys[] = {
    {"enter", 13}, {"tab", 9},   {"esc", 27},   {"backspace", 8}, {"delete", 46}, {"home", 36},
    {"end", 35},   {"left", 37}, {"right", 39}, {"up", 38},       {"down", 40},
};

}  // namespace

std::optional<std::string> DecodeEscapes(std::string_view text, std::string& error) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    char byte = 0;
    std::size_t length = ReadEscape(text, i, byte, error);
    if (length == 0) return std::nullopt;
    out += byte;
    i += length;
  }
  return out;
}

std::optional<std::string> EncodeMacroText(std::string_view text, std::string& error) {
  std::string out;
  bool first = true;  // nothing encoded yet
  for (std::size_t i = 0; i < text.size(); first = false) {
    char c = text[i];
    if (c == '\\') {
      char byte = 0;
      std::size_t length = ReadEscape(text, i, byte, error);
      if (length == 0) return std::nullopt;
      if (byte == KEYLOOM_MACRO_DELAY || byte == KEYLOOM_MACRO_KEY) {
        error = "\\x0" + std::string(1, static_cast<char>('0' + byte)) +
                " is a control byte: write {wait N} or {key N}";
        return std::nullopt;
      }
      out += byte;
      i += length;
      continue;
    }
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    std::size_t close = text.find('}', i);
    if (close == std::string_view::npos) {
      error = "unclosed brace in \"" + std::string(text.substr(i)) + "\"";
      return std::nullopt;
    }
    std::string_view inside = text.substr(i + 1, close - i - 1);
    std::string shown = "{" + std::string(inside) + "}";
    while (!inside.empty() && inside.front() == ' ') inside.remove_prefix(1);
    while (!inside.empty() && inside.back() == ' ') inside.remove_suffix(1);
    i = close + 1;

    std::size_t space = inside.find(' ');
    std::string word = Lower(inside.substr(0, space));
    std::string_view argument = space == std::string_view::npos ? std::string_view() : inside.substr(space + 1);
    while (!argument.empty() && argument.front() == ' ') argument.remove_prefix(1);
    while (!argument.empty() && argument.back() == ' ') argument.remove_suffix(1);

    bool takesNumber = word == "wait" || word == "delay" || word == "key";
    if (!takesNumber) {
      const TNamedKey* named = nullptr;
      for (const TNamedKey& k : kNamedKeys)
        if (word == k.Name) named = &k;
      if (named == nullptr) {
        error = "unknown " + shown + ": use {wait N}, {delay N}, {key N}, {enter}, {tab}, {esc}, "
                "{backspace}, {delete}, {home}, {end}, {left}, {right}, {up}, {down}, or {{ for a {";
        return std::nullopt;
      }
      if (!argument.empty()) {
        error = shown + " takes no number";
        return std::nullopt;
      }
      out += static_cast<char>(KEYLOOM_MACRO_KEY);
      out += static_cast<char>(named->Vk);
      continue;
    }
    std::optional<int> n = ReadNumber(argument);
    if (!n) {
      error = shown + " needs a number from 0 to 255";
      return std::nullopt;
    }
    if (word == "key") {
      if (*n == 0 || *n == 255) {
        error = shown + ": virtual-key codes run from 1 to 254";
        return std::nullopt;
      }
      out += static_cast<char>(KEYLOOM_MACRO_KEY);
    } else if (word == "delay") {
      if (!first) {
        error = shown + " must stand at the very start of the text";
        return std::nullopt;
      }
      out += static_cast<char>(KEYLOOM_MACRO_DELAY);
    } else {
      // The bytes 1, N at the very start would set the per-step delay; a
      // per-step delay of 0 in front keeps this a pause.
      if (first) out += std::string{static_cast<char>(KEYLOOM_MACRO_DELAY), 0};
      out += static_cast<char>(KEYLOOM_MACRO_DELAY);
    }
    out += static_cast<char>(*n);
  }
  if (out.size() > kl::kMacroTextMax) {
    error = "macro text is " + std::to_string(out.size()) + " bytes once encoded, longer than " +
            std::to_string(kl::kMacroTextMax);
    return std::nullopt;
  }
  return out;
}

std::string ReadableMacroText(std::string_view encoded) {
  std::string out;
  auto hex = [](unsigned value) {
    const char digits[] = "0123456789abcdef";
    return std::string{'\\', 'x', digits[value >> 4], digits[value & 15]};
  };
  std::size_t i = 0;
  // The bytes 1, d at the very start are the per-step delay; a delay of 0
  // in front of a pause is how a pause is written first.
  if (encoded.size() >= 2 && encoded[0] == KEYLOOM_MACRO_DELAY) {
    const bool pauseFirst = encoded[1] == 0 && encoded.size() >= 4 && encoded[2] == KEYLOOM_MACRO_DELAY;
    if (!pauseFirst) out += "{delay " + std::to_string(static_cast<std::uint8_t>(encoded[1])) + "}";
    i = 2;
  }
  for (; i < encoded.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(encoded[i]);
    if ((c == KEYLOOM_MACRO_DELAY || c == KEYLOOM_MACRO_KEY) && i + 1 < encoded.size()) {
      const auto operand = static_cast<std::uint8_t>(encoded[++i]);
      if (c == KEYLOOM_MACRO_DELAY) {
        out += "{wait " + std::to_string(operand) + "}";
        continue;
      }
      const TNamedKey* named = nullptr;
      for (const TNamedKey& k : kNamedKeys)
        if (k.Vk == operand) named = &k;
      out += named != nullptr ? "{" + std::string(named->Name) + "}" : "{key " + std::to_string(operand) + "}";
    } else if (c == '{') {
      out += "{{";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < ' ' || c == 0x7F) {
      out += hex(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace klctl
