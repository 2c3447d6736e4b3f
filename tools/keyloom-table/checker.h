// What a translation table does once the library holds it: the checker looks
// every pair up with the library's own lookup and reports what a reader of the
// table cannot see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/config/code_page.h"
#include "controller/config/typed_pairs.h"
#include "engine/lookup.h"

namespace kl::table {

// What a writer means by an entry: first key, second key, result.
inline constexpr int kEntrySize = 3;

struct TFinding {
  bool Problem = true;  // false: a note, which leaves the table clean
  int Offset = 0;       // the byte of the file the finding is about
  std::string Message;
};

struct TCheckReport {
  std::vector<TFinding> Findings;  // in the order of their offsets
  int Entries = 0;
  int Problems = 0;
  int Notes = 0;
};

// Checks the bytes of a table as the library gets them (text of the ANSI
// code page codePage, one line; line ends at its end are not part of the
// text) for a library running with options.
TCheckReport CheckTable(std::string_view file, TLookupOptions options,
                        unsigned codePage = klctl::kDefaultCodePage);

}  // namespace kl::table
