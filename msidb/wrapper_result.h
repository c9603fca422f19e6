// The database wrapper answers with result codes; inside the build a failure is a
// ziv::Error with the build's message. This is the one place that turns one into the other.
#pragma once

#include <cstdint>
#include <string_view>

namespace ziv {

// Raises message when the wrapper's result is not success.
void CheckWrapperResult(std::uint32_t result, std::string_view message);

// As above, but the answer "that key exists already" counts as success.
void CheckWrapperResultAllowingExisting(std::uint32_t result, std::string_view message);

}  // namespace ziv
