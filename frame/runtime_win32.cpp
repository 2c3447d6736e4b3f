// The C++ runtime's default terminate handler prints the exception's type
// through the symbol demangler, which alone is a large part of a statically
// linked runtime. The library lets no exception escape (start-up catches its
// own), so a terminate can only mean a fault: end as std::abort does, without
// the demangler.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
