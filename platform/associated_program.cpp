/*
 * Returns no program for any document, without examining it.
 */
#include "platform/associated_program.h"

namespace ziv {

std::optional<std::string> FindAssociatedProgram(const std::string& /*document*/) {
  return std::nullopt;
}

}  // namespace ziv
