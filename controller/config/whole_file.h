// A whole file as bytes: the settings, the tables and the Compose files all
// come in through here.
#pragma once

#include <optional>
#include <string>

namespace klctl {

// The bytes of the file at path (UTF-8), or nothing when it cannot be read, with the
// reason in *error when error is given. Others may keep the file open for
// writing, as an editor saving it does: the C library's fopen shares it so
// on Windows too.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error = nullptr);

}  // namespace klctl
