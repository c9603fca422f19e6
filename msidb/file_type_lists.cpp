/*
 * Splits the comma lists of the file type commands; each verb item is split once more into up to
 * five parts.
 */
#include "msidb/file_type_lists.h"

#include "project/delimited_text.h"

namespace ziv {

std::vector<std::string> SplitExtensionList(std::string_view field) {
  return SplitDelimitedText(field, ',');
}

std::vector<VerbItem> SplitVerbList(std::string_view field) {
  std::vector<VerbItem> verbs;
  for (const std::string& item : SplitDelimitedText(field, ',')) {
    std::vector<std::string> parts = SplitDelimitedText(item, ',');
    // Missing trailing parts become empty strings and parts past the fifth are dropped, so the
    // five indexes below are always valid.
    parts.resize(5);
    verbs.push_back({parts[0], parts[1], parts[2], parts[3], parts[4]});
  }
  return verbs;
}

}  // namespace ziv
