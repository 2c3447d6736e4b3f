#include "controller/config/keysyms.h"

#include <cctype>

#include "engine/code_point_input.h"

namespace klctl {
namespace {

struct TNamed {
  const char* Name;
  std::uint32_t Keysym;
};

// The keysyms of printable ASCII are its code points (X's Latin-1 keysyms).
constexpr TNamed kNames[] = {
    {"space", ' '},         {"exclam", '!'},       {"quotedbl", '"'},      {"numbersign", '#'},
    {"dollar", '$'},        {"percent", '%'},      {"ampersand", '&'},     {"apostrophe", '\''},
    {"quoteright", '\''},   {"parenleft", '('},    {"parenright", ')'},    {"asterisk", '*'},
    {"plus", '+'},          {"comma", ','},        {"minus", '-'},         {"period", '.'},
    {"slash", '/'},         {"colon", ':'},        {"semicolon", ';'},     {"less", '<'},
    {"equal", '='},         {"greater", '>'},      {"question", '?'},      {"at", '@'},
    {"bracketleft", '['},   {"backslash", '\\'},   {"bracketright", ']'},  {"asciicircum", '^'},
    {"underscore", '_'},    {"grave", '`'},        {"quoteleft", '`'},     {"braceleft", '{'},
    {"bar", '|'},           {"braceright", '}'},   {"asciitilde", '~'},    {"Multi_key", 0xFF20},
    {"KP_Space", 0xFF80},   {"KP_Multiply", 0xFFAA}, {"KP_Add", 0xFFAB},   {"KP_Separator", 0xFFAC},
    {"KP_Subtract", 0xFFAD}, {"KP_Decimal", 0xFFAE}, {"KP_Divide", 0xFFAF}, {"KP_Equal", 0xFFBD},
};

// What the keypad's keysyms type, as X gives them.
std::uint32_t KeypadChar(std::uint32_t keysym) {
  if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return '0' + (keysym - 0xFFB0);
  switch (keysym) {
    case 0xFF80: return ' ';
    case 0xFFAA: return '*';
    case 0xFFAB: return '+';
    case 0xFFAC: return ',';
    case 0xFFAD: return '-';
    case 0xFFAE: return '.';
    case 0xFFAF: return '/';
    case 0xFFBD: return '=';
    default: return 0;
  }
}

// The value of hex digits, or none when there are none, another character
// or more than eight.
bool HexValue(const std::string& digits, std::uint32_t& value) {
  if (digits.empty() || digits.size() > 8) return false;
  value = 0;
  for (char c : digits) {
    const int digit = kl::HexDigitValue(static_cast<std::uint8_t>(c));
    if (digit < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

bool IsKeysymSyntax(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

}  // namespace

std::uint32_t KeysymFromName(const std::string& name) {
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F && std::isalnum(static_cast<unsigned char>(name[0])))
    return static_cast<std::uint8_t>(name[0]);
  for (const TNamed& n : kNames)
    if (name == n.Name) return n.Keysym;
  if (name.size() == 4 && name.compare(0, 3, "KP_") == 0 && name[3] >= '0' && name[3] <= '9')
    return 0xFFB0 + static_cast<std::uint32_t>(name[3] - '0');
  std::uint32_t value = 0;
  // U and four to six hex digits: the character; X gives printable Latin-1
  // its Latin-1 keysym.
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'U' && HexValue(name.substr(1), value) && value <= 0x10FFFF)
    return (value >= 0x20 && value < 0x7F) || (value >= 0xA0 && value <= 0xFF) ? value : 0x01000000 | value;
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X') && HexValue(name.substr(2), value))
    return value != 0 ? value : kOtherKeysym;
  return IsKeysymSyntax(name) ? kOtherKeysym : 0;
}

std::uint32_t KeysymToUtf32(std::uint32_t keysym) {
  if ((keysym >= 0x20 && keysym < 0x7F) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
  if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) return keysym - 0x01000000;
  if (keysym > 0x01000000 && keysym < 0x01000100) return keysym - 0x01000000;
  return KeypadChar(keysym);
}

}  // namespace klctl
