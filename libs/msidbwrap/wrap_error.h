// The failure raised inside the wrapper; the C boundary turns it into its result code.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ziv::msidbwrap {

class WrapError : public std::runtime_error {
 public:
  WrapError(uint32_t code, const std::string& message) : std::runtime_error(message), code_(code) {}
  uint32_t Code() const { return code_; }

 private:
  uint32_t code_;
};

}  // namespace ziv::msidbwrap
