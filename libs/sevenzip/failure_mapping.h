// Maps how a 7-Zip run failed (its messages and exit code) to the library's error codes.
#pragma once

#include <string>
#include <string_view>

namespace ziv::sevenzip {

enum class Operation { kCreate, kExtract, kList };

struct Failure {
  int code = 0;
  std::string detail;  // 7-Zip's own words, for the error detail
};

// messages: standard error followed by the plain message lines of standard output.
// Exit codes: 1 warning, 2 fatal error, 7 command line error, 8 out of memory.
Failure MapFailure(Operation operation, int exitCode, std::string_view messages);

}  // namespace ziv::sevenzip
