// A whole file as bytes.
#pragma once

#include <optional>
#include <string>

namespace kl::table {

// The file's bytes, or none with the reason in error.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error);

}  // namespace kl::table
