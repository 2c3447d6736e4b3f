// The compatibility file's path in the two forms in which the library takes
// it: IniPath in the system's ANSI code page, which every library reads
// (engine/shared_block.h), and the UTF-16 path in the Unicode block's
// extension, which a library that has the extension reads first
// (engine/unicode_block.h). A path under a folder that the page cannot spell
// has the wide form alone: never a best fit, which would name another file.
#pragma once

#include <string>

#include "controller/config/code_page.h"

namespace klctl {

struct TCompatPath {
  std::string Ansi;     // exactly the path in the page; empty: no path, or the page cannot spell it in kIniPathMax bytes
  std::u16string Wide;  // the path in UTF-16; empty: no path
};

// path: UTF-8, empty for no file.
TCompatPath CompatPathForms(const std::string& path, const TCodePage& page);

// The one line that says the library reads no compatibility file, for a
// path whose ANSI form is none when the wide one could not be stored either
// (the Unicode block is an older library's, without the extension); empty
// when the library can read the file. The program puts its name before it.
std::string CompatPathNote(const std::string& path, const TCompatPath& forms, bool wideStored, const TCodePage& page);

}  // namespace klctl
