// How the controller's readers get at files: a function the program hands
// over, so that host tests can run the readers on strings.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace klctl {

// Returns a file's bytes, or nothing when it cannot be read.
using TReadFile = std::function<std::optional<std::string>(const std::string& path)>;

}  // namespace klctl
