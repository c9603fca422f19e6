/*
 * Checks stored archive names before extraction and turns them into target paths, refusing names
 * that could lead outside the target folder.
 */
#include "archive/extract_name_check.h"

#include "platform/file_attributes.h"
#include "platform/paths.h"

namespace ziv {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::optional<std::string> UnsafeStoredName(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (IsSeparator(name.front())) return "the name is absolute";
  if (name.find(':') != std::string_view::npos) return "the name has a drive part";
  size_t start = 0;
  // The loop runs once past the last separator, so a trailing separator yields an empty final
  // part: "a/" is refused, and so is "a//b".
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part.empty()) return "the name has an empty part";
    if (part.find_first_not_of(". ") == std::string_view::npos) {
      return part == ".." ? "the name leads out of the target folder"
                          : "the name has a part made only of dots or blanks";
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string ExtractTargetPath(const std::string& targetFolder, std::string_view name,
                              bool storePath) {
  std::string relative = storePath ? ToHostPath(name) : ExtractFileName(name);
  return targetFolder + relative;
}

bool PassesThroughLink(const std::string& targetFolder, const std::string& target) {
  // Only separators past targetFolder are visited, so with "/t/" and "/t/a/b/f" the checks are
  // "/t/a", "/t/a/b", then the target itself.
  for (size_t at = target.find(kPathSeparator, targetFolder.size()); at != std::string::npos;
       at = target.find(kPathSeparator, at + 1)) {
    if (IsSymbolicLink(target.substr(0, at))) return true;
  }
  return IsSymbolicLink(target);
}

}  // namespace ziv
