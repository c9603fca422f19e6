// The extension and verb lists of the two file type commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ziv {

// One verb item: verb, arguments, DDE command, DDE application, DDE topic (missing
// parts are empty).
struct VerbItem {
  std::string verb;
  std::string arguments;
  std::string ddeCommand;
  std::string ddeApplication;
  std::string ddeTopic;
};

// Items split by the delimited-text rule with ",".
std::vector<std::string> SplitExtensionList(std::string_view field);
// Items split as above, each item split the same way again into its parts.
std::vector<VerbItem> SplitVerbList(std::string_view field);

}  // namespace ziv
