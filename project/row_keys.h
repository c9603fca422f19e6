// Row keys: the per-line names behind a script line's feature, condition and
// placeholders, and the registry of one build that maps every key to its line.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "project/field_lookup.h"
#include "project/project_data.h"

namespace ziv {

struct CommandAbbreviation {
  std::string_view command;
  std::string_view abbreviation;
  int fieldCount;  // fields 1..fieldCount make up the key
};

// The table entry of a command (names compare exactly), or nullptr.
const CommandAbbreviation* FindCommandAbbreviation(std::string_view command);

inline constexpr std::size_t kMaxRowKeyLength = 30;

// Steps before numbering: abbreviation and field values, upper case, "TRUE"/"FALSE"
// shortened, letters and digits only, cut down to kMaxRowKeyLength.
std::string RowKeyStem(std::string_view abbreviation, const std::vector<std::string>& fieldValues);
// Deletes characters at positions 3, 5, 7, ... (1-based, counted after each deletion,
// starting over at 3 past the end) until the key is short enough.
std::string ShortenRowKey(std::string key);

class RowKeyRegistry {
 public:
  using FieldSource = std::function<std::string(int k)>;

  void Clear();

  // The key of a line: its earlier registration is dropped, then the stem gets the
  // smallest number that makes it unique, and (key, line) is registered. A command
  // without an abbreviation gets the empty key and registers nothing.
  std::string Generate(int lineNumber, std::string_view command, const FieldSource& field);
  std::string Generate(const ProjectData& project, const FieldLookup& fields, int lineNumber);

  // Alternating entries in registration order: key, then the decimal line number.
  [[nodiscard]] std::vector<std::string> Entries() const;
  [[nodiscard]] bool Empty() const { return byOrder_.empty(); }

 private:
  struct Registration {
    std::string key;
    int lineNumber;
  };

  void Unregister(int lineNumber);

  std::uint64_t nextOrder_ = 0;
  std::map<std::uint64_t, Registration> byOrder_;
  std::unordered_map<int, std::uint64_t> orderByLine_;
  std::unordered_set<std::string> usedKeys_;
  // Per stem, a number below which every stem + number is taken; keeps numbering of many
  // equal lines linear.
  std::unordered_map<std::string, int> firstCandidate_;
};

}  // namespace ziv
