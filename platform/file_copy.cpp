/*
 * Copies with std::filesystem::copy_file and overwrite_existing, turning any failure into false
 * through an error_code instead of an exception.
 */
#include "platform/file_copy.h"

#include <filesystem>
#include <system_error>

namespace ziv {

bool CopyFileOverwriting(const std::string& source, const std::string& target) {
  std::error_code error;
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing,
                             error);
  return !error;
}

}  // namespace ziv
