#include "controller/tray/compose_edit.h"

#include "controller/config/typed_pairs.h"
#include "controller/config/unicode_table.h"
#include "controller/tray/catalog.h"
#include "engine/code_point_input.h"
#include "engine/unicode_block.h"

namespace klctl {
namespace {

// The keysym names of printable ASCII that is no letter or digit.
const char* PunctuationName(char c) {
  static const char* const kNames[] = {
      "exclam",      "quotedbl",  "numbersign",   "dollar",      "percent",    "ampersand", "apostrophe", "parenleft",
      "parenright",  "asterisk",  "plus",         "comma",       "minus",      "period",    "slash",      nullptr,
      nullptr,       nullptr,     nullptr,        nullptr,       nullptr,      nullptr,     nullptr,      nullptr,
      nullptr,       "colon",     "semicolon",    "less",        "equal",      "greater",   "question",   "at"};
  static const char* const kAfterLetters[] = {"bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave"};
  static const char* const kAfterSmall[] = {"braceleft", "bar", "braceright", "asciitilde"};
  if (c > ' ' && c <= '@') return kNames[c - '!'];
  if (c >= '[' && c <= '`') return kAfterLetters[c - '['];
  if (c >= '{' && c <= '~') return kAfterSmall[c - '{'];
  return nullptr;
}

std::string Spaced(std::string_view keys) {
  std::string out;
  for (char c : keys) out += (out.empty() ? "" : " ") + std::string(1, c);
  return out;
}

bool Begins(std::string_view shorter, std::string_view longer) {
  return shorter.size() < longer.size() && longer.substr(0, shorter.size()) == shorter;
}

// Where each line of text starts, and where the text ends.
std::vector<std::size_t> LineStarts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    starts.push_back(at + 1);
  if (starts.back() == text.size() && starts.size() > 1) starts.pop_back();  // no line after the last line end
  return starts;
}

std::string LineEnd(std::string_view text) {
  const std::size_t first = text.find('\n');
  return first != std::string_view::npos && first > 0 && text[first - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace

std::string ComposeLine(std::string_view keys, std::string_view utf8) {
  std::string line = "<Multi_key>";
  for (char c : keys) {
    const char* name = PunctuationName(c);
    line += " <" + (name != nullptr ? std::string(name) : std::string(1, c)) + ">";
  }
  line += " : \"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') line += '\\';
    line += c;
  }
  return line + "\"";
}

std::optional<std::string> KeysOfField(std::string_view typed, std::string& error) {
  std::string keys;
  for (char c : typed) {
    if (c == ' ') continue;
    if (c <= ' ' || c >= 0x7F) {
      error = Tr("A key here is one that a US keyboard types: a letter, a digit or a punctuation mark.");
      return std::nullopt;
    }
    keys += c;
  }
  if (keys.size() < 2 || keys.size() > static_cast<std::size_t>(kl::kMaxSequenceKeys)) {
    error = Tr("A sequence has two to four keys.");
    return std::nullopt;
  }
  return keys;
}

std::string WithLineAdded(std::string_view text, std::string_view line) {
  std::string out(text);
  const std::string end = LineEnd(text);
  if (!out.empty() && out.back() != '\n') out += end;
  return out + std::string(line) + end;
}

std::optional<std::string> WithLineReplaced(std::string_view text, int number, std::string_view line) {
  const std::vector<std::size_t> starts = LineStarts(text);
  if (number < 1 || static_cast<std::size_t>(number) > starts.size() || text.empty()) return std::nullopt;
  const std::size_t start = starts[number - 1];
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  if (end > start && text[end - 1] == '\r') --end;  // the line's own end stays as it was
  return std::string(text.substr(0, start)) + std::string(line) + std::string(text.substr(end));
}

std::optional<std::string> WithoutLine(std::string_view text, int number) {
  const std::vector<std::size_t> starts = LineStarts(text);
  if (number < 1 || static_cast<std::size_t>(number) > starts.size() || text.empty()) return std::nullopt;
  const std::size_t start = starts[number - 1];
  const std::size_t end = static_cast<std::size_t>(number) < starts.size() ? starts[number] : text.size();
  return std::string(text.substr(0, start)) + std::string(text.substr(end));
}

std::vector<std::string> ConflictsOf(const TSettings& settings, const TCodePage& page, std::string_view keys,
                                     int editedLine) {
  std::vector<std::string> out;
  for (const TUserSequence& s : settings.OwnSequences) {
    if (s.File == settings.OwnComposeFile && s.Line == editedLine) continue;
    if (s.Keys == keys || Begins(s.Keys, keys) || Begins(keys, s.Keys))
      out.push_back(Format(Tr("Your %1$s on line %2$s (%3$s) is in the way: the later line wins."),
                           {Spaced(s.Keys), std::to_string(s.Line), s.Utf8.empty() ? Tr("turned off") : s.Utf8}));
  }
  for (const TUnicodeLine& l : settings.UnicodeTableLines)
    if (l.Keys == keys || Begins(l.Keys, keys) || Begins(keys, l.Keys))
      out.push_back(Format(Tr("Keyloom's %1$s (%2$s) gives way to it."), {Spaced(l.Keys), Utf8Of(l.CodePoint)}));
  // What comes before the Unicode table, for the first two keys as typed:
  // an entry of the translation table gives way to a pair (TakeOverTable),
  // and takes a longer sequence's first two keys.
  const auto x = static_cast<std::uint8_t>(keys[0]), y = static_cast<std::uint8_t>(keys[1]);
  const std::size_t found = settings.Table.find(keys.substr(0, 2));
  const bool entry = found != std::string::npos && found % 3 == 0 && settings.Table.size() % 3 == 0;
  const std::uint8_t taken =
      found != std::string::npos && found + 2 < settings.Table.size() ? static_cast<std::uint8_t>(settings.Table[found + 2]) : 0;
  if (taken != 0 && entry && keys.size() == 2)
    out.push_back(Format(Tr("Keyloom's %1$s (%2$s) gives way to it."), {Spaced(keys), page.ToUtf8(taken)}));
  bool macro = false;
  for (const TMacro& m : settings.Macros) macro = macro || m.Key == keys.substr(0, 2);
  if (taken != 0 && !(entry && keys.size() == 2))
    out.push_back(Format(Tr("Never reached: the translation table types %s for its first two keys."),
                         {page.ToUtf8(taken)}));
  else if (kl::IsCodePointStart(x, y)) {
    // A pair of the Unicode table comes before the start; a longer sequence does not.
    if (keys.size() > 2) out.push_back(Tr("Never reached: its first two keys start a character by its code point."));
  } else if (const char* command = kl::table::CommandOf(x, y))
    out.push_back(Format(Tr("Never reached: its first two keys are the command %s."), {command}));
  else if (macro)
    out.push_back(Tr("Never reached: its first two keys play a macro."));
  for (const std::string& off : settings.Disabled)
    if (off == keys) out.push_back(Tr("Turned off by Disabled= in the settings."));
  return out;
}

}  // namespace klctl
