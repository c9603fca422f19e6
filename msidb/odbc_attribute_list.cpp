#include "msidb/odbc_attribute_list.h"

#include "project/delimited_text.h"
#include "project/text_primitives.h"

namespace ziv {

namespace {

constexpr std::string_view kNewline = "$NEWLINE$";
constexpr std::string_view kSpace = "$SPACE$";

}  // namespace

std::vector<std::string> SplitOdbcAttributes(std::string_view field) {
  // Blanks separate items of the delimited-text rule, so the blanks of the entries are
  // set aside first and the entry separators become blanks.
  const std::string spaced = ReplaceText(field, " ", kSpace, true, false);
  const std::string separated = ReplaceText(spaced, kNewline, " ", true, false);
  std::vector<std::string> entries = SplitDelimitedText(separated, ' ');
  for (std::string& entry : entries) entry = ReplaceText(entry, kSpace, " ", true, false);
  return entries;
}

OdbcAttributeList::OdbcAttributeList(std::string_view field)
    : entries_(SplitOdbcAttributes(field)) {
  pointers_.reserve(entries_.size());
  for (const std::string& entry : entries_) pointers_.push_back(entry.c_str());
  list_ = AttributeList{pointers_.data(), static_cast<std::uint32_t>(pointers_.size())};
}

}  // namespace ziv
