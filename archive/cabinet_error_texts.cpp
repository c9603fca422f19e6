/*
 * Maps the cabinet library's creation and extraction error codes to messages, using each code
 * directly as an index into a fixed table.
 */
#include "archive/cabinet_error_texts.h"

#include <array>
#include <string_view>

namespace ziv {
namespace {

constexpr std::string_view kUnknown = "Unknown error!";

constexpr std::array<std::string_view, 9> kCreation = {
    "No error",
    "Failure opening file to be stored in cabinet",
    "Failure reading file to be stored in cabinet",
    "Out of memory during compression",
    "Could not create a temporary file",
    "Unknown compression type",
    "Could not create cabinet file",
    "User abort",
    "Failure compressing data",
};

constexpr std::array<std::string_view, 12> kExtraction = {
    "No error",
    "Cabinet not found",
    "Cabinet file does not have the correct format",
    "Cabinet file has an unknown version number",
    "Cabinet file is corrupt",
    "Could not allocate enough memory for decompression",
    "Unknown compression type in a cabinet folder",
    "Failure decompressing data from a cabinet file",
    "Failure writing to target file",
    "Cabinets in the set do not have the same reserved space",
    "Next cabinet is out of sequence",
    "User abort",
};

// A negative code, or one at or past the table's size, yields kUnknown. For example, code 9 is
// unknown for creation, whose table has 9 entries, but is the reserved-space message for
// extraction.
template <size_t N>
std::string Lookup(const std::array<std::string_view, N>& table, int code) {
  if (code < 0 || static_cast<size_t>(code) >= N) return std::string(kUnknown);
  return std::string(table[static_cast<size_t>(code)]);
}

}  // namespace

std::string CabinetCreationErrorText(int code) { return Lookup(kCreation, code); }
std::string CabinetExtractionErrorText(int code) { return Lookup(kExtraction, code); }

}  // namespace ziv
