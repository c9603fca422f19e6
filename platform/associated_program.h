// The program the system associates with a document, as the shell would open it.
#pragma once

#include <optional>
#include <string>

namespace ziv {

// The program that opens the document, or nothing when the system names none. This
// system keeps no associations, so the answer is always nothing.
std::optional<std::string> FindAssociatedProgram(const std::string& document);

}  // namespace ziv
