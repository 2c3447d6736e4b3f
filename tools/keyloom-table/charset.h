// Characters of a table's code page, as the reports show them.
#pragma once

#include <cstdint>
#include <string>

#include "controller/config/code_page.h"

namespace kl::table {

using klctl::TCodePage;

// c for the reader of a report: 'a' for printable ASCII, space and control
// characters by name or code, others with their code: 'é' (0xE9). The host
// build shows the glyph in UTF-8 as the page defines it; the Windows build,
// whose console may show another page, the code alone. A byte the page
// leaves undefined is shown by its code.
std::string Show(std::uint8_t c, const TCodePage& page);

}  // namespace kl::table
