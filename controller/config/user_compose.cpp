#include "controller/config/user_compose.h"

#include <map>
#include <set>

#include "controller/config/code_page.h"
#include "engine/unicode_block.h"

namespace klctl {
namespace {

// The key characters of a sequence as a US layout's keys type them, or why
// the library cannot hold it.
const char* TypedKeys(const TComposePair& p, const TComposeSystem& system, std::string& keys) {
  if (p.Modifiers) return "an event with modifiers";
  keys.clear();
  for (int i = 0; i < p.Length; ++i) {
    const std::uint32_t c = system.KeysymToUtf32(p.Keys[i]);
    if (c == ' ') return "the space bar, which cancels a sequence";
    if (c <= ' ' || c >= 0x7F) return "a key that types no ASCII character";
    keys += static_cast<char>(c);
  }
  return nullptr;
}

// The result as UTF-8 text the library can type, or why it is none.
const char* TypedResult(const TComposePair& p, const TComposeSystem& system, std::string& utf8) {
  utf8 = p.Utf8;
  if (utf8.empty()) {
    const std::uint32_t cp = system.KeysymToUtf32(p.ResultKeysym);
    if (cp == 0) return "a result keysym without a character";
    utf8 = Utf8Of(cp);
  }
  std::size_t units = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t n = 1;
    while (at + n < utf8.size() && (static_cast<std::uint8_t>(utf8[at + n]) & 0xC0) == 0x80) ++n;
    const std::uint32_t cp = CodePointOfUtf8(utf8.substr(at, n)).value_or(0);
    if (!kl::IsTypableCodePoint(cp)) return "a control character in the result";
    units += cp > 0xFFFF ? 2 : 1;
    at += n;
  }
  if (units > kUserResultMax) return "a result longer than 64 UTF-16 units";
  return nullptr;
}

std::string KeysText(std::string_view keys) {
  std::string out;
  for (char c : keys) out += (out.empty() ? "" : " ") + std::string(1, c);
  return out;
}

bool Begins(const std::string& shorter, const std::string& longer) {
  return shorter.size() < longer.size() && longer.compare(0, shorter.size(), shorter) == 0;
}

}  // namespace

bool UserSequencesOf(const TComposeFile& file, const TComposeSystem& system, TUserSequences& out,
                     std::string& error) {
  if (!file.Diagnostics.empty()) {
    const TDiagnostic& d = file.Diagnostics.front();
    error = d.File + (d.Line > 0 ? ":" + std::to_string(d.Line) : "") + ": " + d.Reason;
    return false;
  }
  struct TLeftOut {
    int Count = 0;
    int FirstLine = 0;
  };
  std::map<std::pair<std::string, std::string>, TLeftOut> leftOut;  // by file and reason
  std::vector<std::pair<std::string, std::string>> order;
  auto take = [&](const TComposePair& p) {
    TUserSequence s{{}, {}, p.File, p.Line};
    const char* why = TypedKeys(p, system, s.Keys);
    if (!why && !p.Disables) why = TypedResult(p, system, s.Utf8);
    if (!why) {
      out.Sequences.push_back(std::move(s));
      return;
    }
    TLeftOut& l = leftOut[{p.File, why}];
    if (l.Count++ == 0) {
      l.FirstLine = p.Line;
      order.push_back({p.File, why});
    }
  };
  for (const TComposePair& p : file.Pairs) take(p);
  for (const TComposePair& p : file.Longer) take(p);
  for (const auto& key : order) {
    const TLeftOut& l = leftOut[key];
    out.Notes.push_back(key.first + ": " + std::to_string(l.Count) + (l.Count == 1 ? " sequence" : " sequences") +
                        " left out: " + key.second + " (" + (l.Count == 1 ? "at" : "the first at") + " line " +
                        std::to_string(l.FirstLine) + ")");
  }
  return true;
}

TMergedUnicode MergeUserSequences(const std::vector<TUnicodeLine>& table, const std::string& tableName,
                                  const std::vector<TUserSequence>& user, const std::vector<std::string>& disabled) {
  TMergedUnicode merged;
  // The table's entries still in force, by their keys.
  std::map<std::string, const TUnicodeLine*> kept;
  for (const TUnicodeLine& l : table) kept.emplace(l.Keys, &l);
  auto where = [&](const TUnicodeLine& l) { return tableName + ":" + std::to_string(l.Line); };
  auto what = [&](const TUnicodeLine& l) { return KeysText(l.Keys) + " (" + Utf8Of(l.CodePoint) + ", " + where(l) + ")"; };

  for (const TUserSequence& s : user) {
    const std::string at = s.File + ":" + std::to_string(s.Line) + ": " + KeysText(s.Keys);
    std::vector<std::string> gone;
    for (auto it = kept.begin(); it != kept.end();) {
      const TUnicodeLine& l = *it->second;
      if (l.Keys == s.Keys && !s.Utf8.empty()) {
        merged.Notes.push_back(at + " types " + s.Utf8 + " in place of " + Utf8Of(l.CodePoint) + " (" + where(l) + ")");
      } else if (l.Keys == s.Keys) {
        merged.Notes.push_back(at + " is turned off: it typed " + Utf8Of(l.CodePoint) + " (" + where(l) + ")");
      } else if (!s.Utf8.empty() && (Begins(s.Keys, l.Keys) || Begins(l.Keys, s.Keys))) {
        gone.push_back(what(l));
      } else {
        ++it;
        continue;
      }
      it = kept.erase(it);
    }
    if (!gone.empty()) {
      std::string list;
      for (const std::string& g : gone) list += (list.empty() ? "" : ", ") + g;
      merged.Notes.push_back(at + " shadows " + list);
    }
  }
  for (const std::string& keys : disabled) {
    auto it = kept.find(keys);
    if (it == kept.end()) {
      bool own = false;
      for (const TUserSequence& s : user) own = own || (s.Keys == keys && !s.Utf8.empty());
      merged.Notes.push_back("Disabled=" + keys + (own ? ": the user's sequence of these keys is turned off"
                                                       : ": no sequence has these keys"));
      continue;
    }
    merged.Notes.push_back("Disabled=" + keys + ": " + what(*it->second) + " is turned off");
    kept.erase(it);
  }
  const std::set<std::string> off(disabled.begin(), disabled.end());
  for (const TUnicodeLine& l : table) {
    if (!kept.count(l.Keys) || kept[l.Keys] != &l) continue;
    merged.Records.push_back(UnicodeRecord(l.Keys, l.CodePoint));
    ++merged.Entries;
  }
  for (const TUserSequence& s : user) {
    if (s.Utf8.empty() || off.count(s.Keys)) continue;
    const std::vector<TUnicodeEntry> records = UnicodeRecords(s.Keys, s.Utf8);
    merged.Records.insert(merged.Records.end(), records.begin(), records.end());
    ++merged.Entries;
    ++merged.Own;
  }
  return merged;
}

void TakeOverTable(std::string& table, const std::string& tableName, const std::vector<TUserSequence>& user,
                   const TCodePage& page, std::vector<std::string>& notes) {
  const bool aligned = table.size() % 3 == 0;
  for (const TUserSequence& s : user) {
    if (s.Utf8.empty()) continue;
    const std::string at = s.File + ":" + std::to_string(s.Line) + ": " + KeysText(s.Keys);
    const std::string pair = s.Keys.substr(0, 2);
    for (std::size_t found = table.find(pair); found != std::string::npos; found = table.find(pair)) {
      const std::string typed = found + 2 < table.size() ? page.ToUtf8(static_cast<std::uint8_t>(table[found + 2])) : "";
      if (s.Keys.size() == 2 && aligned && found % 3 == 0) {
        notes.push_back(at + " types " + s.Utf8 + " in place of " + typed + " (" + tableName + ")");
        table.erase(found, 3);
        continue;
      }
      if (!typed.empty())
        notes.push_back(at + " is never reached: " + tableName + " types " + typed + " for " + KeysText(pair));
      break;
    }
  }
}

bool ParseDisabled(std::string_view value, std::vector<std::string>& keys, std::string& error) {
  std::string word;
  auto end = [&]() {
    if (word.empty()) return true;
    if (word.size() < 2 || word.size() > static_cast<std::size_t>(kl::kMaxSequenceKeys)) {
      error = "Disabled= takes sequences of two to four keys, separated by spaces: \"" + word + "\" is none";
      return false;
    }
    keys.push_back(word);
    word.clear();
    return true;
  };
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      if (!end()) return false;
    } else if (c > ' ' && c < 0x7F) {
      word += c;
    } else {
      error = "Disabled= holds a character that no US-layout key types";
      return false;
    }
  }
  return end();
}

}  // namespace klctl
