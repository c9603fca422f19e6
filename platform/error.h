// The exception every part of the build utility raises: it carries the message text
// that the driver prints after "ERROR: " or the build thread after "Error during build: ".
#pragma once

#include <stdexcept>
#include <string>

namespace ziv {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace ziv
