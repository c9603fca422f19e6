/*
 * Reads integer fields of a script line, either as an index into a code table or as a value that
 * falls back to 0.
 */
#include "msidb/choice_fields.h"

#include "msidb/line_compilation.h"
#include "platform/error.h"
#include "project/text_primitives.h"

namespace ziv {

std::string ChoiceOutOfRangeText(const std::string& command, int field, std::int32_t value,
                                 std::size_t choiceCount) {
  // With a choiceCount of 3 the text ends "not one of 0 to 2".
  return command + ": field " + std::to_string(field) + " holds the choice " +
         std::to_string(value) + ", which is not one of 0 to " + std::to_string(choiceCount - 1);
}

std::uint32_t ChoiceCode(const LineCompilation& line, int field,
                         std::span<const std::uint32_t> codes) {
  const std::int32_t choice = ParseInt32(line.Field(field));
  // The negative test comes first, so the size_t cast only sees values of 0 or more; choice 3 with
  // three codes is rejected.
  if (choice < 0 || static_cast<std::size_t>(choice) >= codes.size()) {
    throw Error(ChoiceOutOfRangeText(line.Command(), field, choice, codes.size()));
  }
  return codes[static_cast<std::size_t>(choice)];
}

std::int32_t IntegerOrZero(const LineCompilation& line, int field) {
  std::int32_t value = 0;
  // The parsed value is used only when parsing succeeded, so "abc" gives 0.
  return TryParseInt32(line.Field(field), value) ? value : 0;
}

}  // namespace ziv
