// The rows every new database starts with: the standard action sequences, and the
// Error and ActionText rows that the build may drop later.
#pragma once

#include <cstdint>
#include <vector>

namespace ziv::msidbwrap {

struct SequenceRow {
  const char* action;
  const char* condition;  // null: always
  int32_t sequence;
};

struct SequenceTable {
  const char* table;
  std::vector<SequenceRow> rows;
};

struct ErrorRow {
  int32_t number;
  const char* message;
};

struct ActionTextRow {
  const char* action;
  const char* description;
  const char* templateText;
};

const std::vector<SequenceTable>& StandardSequences();
const std::vector<ErrorRow>& StandardErrors();
const std::vector<ActionTextRow>& StandardActionTexts();

}  // namespace ziv::msidbwrap
