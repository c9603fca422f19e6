// The one safety check every stored name passes before extraction creates anything:
// a cabinet's names are outside input and must not reach outside the target folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ziv {

// Why the stored name (with '\' or '/' as separators) cannot be used below a target
// folder; empty when it can. Refused: empty names, absolute names, drive and UNC
// prefixes (any ':'), empty parts, "." and ".." parts, parts made only of dots and
// blanks.
std::optional<std::string> UnsafeStoredName(std::string_view name);

// The path below targetFolder (which ends in a separator) that a stored name becomes,
// with host separators: the whole stored path, or only its file name.
std::string ExtractTargetPath(const std::string& targetFolder, std::string_view name,
                              bool storePath);

// True when a folder between targetFolder and target, or target itself, is a symbolic
// link: following it could leave the target folder.
bool PassesThroughLink(const std::string& targetFolder, const std::string& target);

}  // namespace ziv
