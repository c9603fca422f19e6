// The attribute lists of the ODBC commands: one field holding "NAME=VALUE" entries
// separated by "$NEWLINE$", handed to the wrapper as separate texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "libs/msidbwrap/msidbwrap.h"

namespace ziv {

// The entries of the field; blanks inside an entry are kept.
std::vector<std::string> SplitOdbcAttributes(std::string_view field);

// Owns the entries and the pointer array the wrapper reads; valid as long as it lives.
class OdbcAttributeList {
 public:
  explicit OdbcAttributeList(std::string_view field);
  OdbcAttributeList(const OdbcAttributeList&) = delete;
  OdbcAttributeList& operator=(const OdbcAttributeList&) = delete;

  [[nodiscard]] const AttributeList* Get() const { return &list_; }

 private:
  std::vector<std::string> entries_;
  std::vector<const char*> pointers_;
  AttributeList list_{};
};

}  // namespace ziv
