// The installer's encoding of table and stream names in compound files: pairs of name
// characters folded into one character of a private range, tables marked by a prefix.
#pragma once

#include <string>

namespace ziv::compound {

// UTF-8 in, UTF-8 out.
std::string EncodeStreamName(const std::string& name, bool table);
// The name and whether it names a table; characters outside the encoding stay as they are.
std::string DecodeStreamName(const std::string& encoded, bool* table = nullptr);

}  // namespace ziv::compound
