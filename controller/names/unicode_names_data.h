// The Unicode Character Database's names in their compact form, compiled at
// build time by controller/names/make_names.py (its comment gives the form).
#pragma once

#include <cstddef>

namespace klctl {

extern const unsigned char kUnicodeNamesData[];
extern const std::size_t kUnicodeNamesSize;

}  // namespace klctl
