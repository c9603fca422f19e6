/*
 * Splits path texts on both backslash and slash: PathSegments breaks a path into its non-empty
 * parts, and SplitFolderAndName cuts at the last separator.
 */
#include "libs/msidbwrap/path_text.h"

namespace ziv::msidbwrap {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::vector<std::string> PathSegments(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (IsSeparator(c)) {
      // Repeated, leading and trailing separators add no empty parts: "\a//b\" gives {"a", "b"}.
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::pair<std::string, std::string> SplitFolderAndName(const std::string& path) {
  const std::size_t last = path.find_last_of("\\/");
  if (last == std::string::npos) return {"", path};
  // A trailing separator gives an empty name: "a/b/" gives {"a/b", ""}.
  return {path.substr(0, last), path.substr(last + 1)};
}

}  // namespace ziv::msidbwrap
