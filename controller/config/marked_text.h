// The mark of a text for the catalogs (po/README.md) where it is written
// down but not translated at once, as in a table of labels: Tr() is called
// on it where it is shown. xgettext finds the texts by this name; the
// settings' tables use it without knowing of the catalogs.
#pragma once

namespace klctl {

constexpr const char* N_(const char* text) { return text; }

}  // namespace klctl
