#include "controller/tray/compose_key_name.h"

#include "controller/config/compose_key.h"
#include "controller/tray/catalog.h"

namespace klctl {
namespace {

// A sentence's first letter as a capital: the catalogs write the key names
// for the middle of a sentence, and only theirs can begin in small ASCII
// letters ("dwa razy Shift").
std::string Capitalized(std::string sentence) {
  if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
  return sentence;
}

}  // namespace

std::string ComposeKeyName(kl::TComposeKey key) { return Tr(ComposeKeyNameOf(key).Display); }

std::string SequenceGesture(kl::TComposeKey key, const TSequenceRow& row) {
  const std::string name = ComposeKeyName(key);
  switch (row.Kind) {
    case TRowKind::rkCharacter:
      return Capitalized(Format(Tr("%1$s, then %2$s types %3$s"), {name, row.Keys, row.Types}));
    case TRowKind::rkMacro:
      return Capitalized(Format(Tr("%1$s, then %2$s plays the macro %3$s"), {name, row.Keys, row.Types}));
    case TRowKind::rkCommand:
      break;
  }
  // A command's work; the rule for a code point in full, where the list's
  // column has its gist.
  return Capitalized(
      Format(Tr("%1$s, then %2$s %3$s"), {name, row.Keys, IsCodePointRule(row) ? Tr(kCodePointRule) : row.What}));
}

std::string CodePointLine(kl::TComposeKey key) {
  return Format(Tr("Any character: %s, 0 x, its code point in hex, Space."), {ComposeKeyName(key)});
}

}  // namespace klctl
