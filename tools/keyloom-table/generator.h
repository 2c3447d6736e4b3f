// Translation tables made from the two-key sequences of a Compose file.
//
// Which sequences qualify: the compose key and exactly two more keys, each
// typing a printable ASCII character other than space (the space bar cancels
// a sequence), no modifiers, a result of one character of the table's code
// page (Windows-1252 unless told) that is no control character, and not the
// pair of a built-in command. With AsciiResults false, results that are
// ASCII characters (which a US layout types with a key of their own) are left
// out too: the entries for them are the only ones whose neighbours form pairs
// a US layout can type, so without them no pair but the table's own gives
// anything under plain lookup.
//
// Which are kept when the length limit forces a choice, most useful first:
//  1. results that a US layout cannot type come before the ASCII ones it types;
//  2. every result's first pair comes before any result's second pair, every
//     second before any third, and so on (a pair's rank among the pairs of its
//     result, in reading order);
//  3. reading order of the Compose file.
// A sequence that the table already gives through a reversed or case variant
// (with --reversed or --ignore-case) costs no entry. An entry is appended only
// when every sequence kept so far still gives its result and no built-in
// command is hidden; one that would break that waits for the next entry, and
// is dropped if it never fits.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controller/config/code_page.h"
#include "engine/lookup.h"
#include "tools/keyloom-table/compose_file.h"

namespace kl::table {

struct TCandidate {
  std::uint8_t First = 0, Second = 0, Result = 0;  // bytes of the table's code page
  std::string File;
  int Line = 0;
};

struct TQualified {
  std::vector<TCandidate> Candidates;   // reading order
  std::map<std::string, int> Rejected;  // why a two-key sequence did not qualify: how many
};

struct TQualifyOptions {
  bool AsciiResults = true;
  unsigned CodePage = klctl::kDefaultCodePage;  // the page the results are converted to
};

TQualified Qualify(const TComposeFile& file, TQualifyOptions options = {});

// The first steps of qualifying, which every kind of table takes: the two
// characters that a US layout's keys type for the sequence, and its result as
// one character in UTF-8. Returns why the sequence does not qualify, or null.
const char* TypedPairAndResult(const TComposePair& p, std::uint8_t& x, std::uint8_t& y, std::string& utf8);
// The same for a sequence of any length: the characters of its keys.
const char* TypedKeysAndResult(const TComposePair& p, std::string& keys, std::string& utf8);

struct TGenerated {
  std::string Text;        // the table, in its code page, no line end
  int Kept = 0;            // candidates whose pair gives their result in Text
  int DroppedAtLimit = 0;  // no room left
  int DroppedInConflict = 0;  // their pair already occurs with another result, or they would break one kept
};

// maxLength: at most the library's 1023 characters; codePage: the candidates'.
TGenerated Generate(const std::vector<TCandidate>& candidates, TLookupOptions options, int maxLength,
                    unsigned codePage = klctl::kDefaultCodePage);

}  // namespace kl::table
