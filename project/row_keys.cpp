/*
 * Turns a script line's command and leading fields into a unique row key, and keeps the registry
 * that ties each key to its line. A stem is built from the command's abbreviation and field
 * values: upper-cased, reduced to ASCII letters and digits, and shortened to kMaxRowKeyLength.
 * Generate then appends the smallest free decimal number. The registry keeps four structures in
 * step: byOrder_ for registration order, orderByLine_ from line to order, usedKeys_ for taken
 * keys, and firstCandidate_ for the next number to try per stem.
 */
#include "project/row_keys.h"

#include <algorithm>
#include <array>

#include "platform/ascii_case.h"
#include "project/text_primitives.h"

namespace ziv {

namespace {

// Exact command names map to their abbreviation and to the count of leading fields that feed the
// key; FindCommandAbbreviation walks it linearly, so a name in other letter case finds nothing.
constexpr std::array<CommandAbbreviation, 16> kAbbreviations{{
    {"Write Registry", "WR", 7},
    {"Install Files", "IF", 12},
    {"Edit INI File", "EI", 6},
    {"Create File Type", "FT", 7},
    {"Create Folder", "CF", 1},
    {"Advertised File Type", "AT", 7},
    {"Set Environment", "SE", 6},
    {"Delete Files", "DF", 4},
    {"Create Shortcut", "CS", 9},
    {"Advertised Shortcut", "AS", 9},
    {"Control Service", "SC", 5},
    {"Create ODBC DSN", "OS", 4},
    {"Install ODBC Driver", "OD", 6},
    {"Install Service", "IS", 15},
    {"Install Assembly", "IA", 3},
    {"Copy/Move Local Files", "CL", 6},
}};

// The test does not depend on the locale; every byte outside ASCII letters and digits, including
// those above 127, is dropped from stems.
bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

const CommandAbbreviation* FindCommandAbbreviation(std::string_view command) {
  for (const CommandAbbreviation& entry : kAbbreviations) {
    if (entry.command == command) return &entry;
  }
  return nullptr;
}

std::string ShortenRowKey(std::string key) {
  // Deleting at 3, 5, 7, ... of the shrinking key removes the original characters
  // 3, 6, 9, ... in one sweep, so each sweep is one linear pass.
  while (key.size() > kMaxRowKeyLength) {
    const std::size_t length = key.size();
    const std::size_t byLength = length - kMaxRowKeyLength;
    // byEnd counts the positions 3, 6, 9, ... (1-based) that exist in the key, so one sweep never
    // deletes past the end. For example, 90 characters give min(60, 30) = 30 deletions, then 60
    // give min(30, 20) = 20, then 40 give min(10, 13) = 10, ending at 30.
    const std::size_t byEnd = length >= 3 ? (length - 3) / 3 + 1 : 0;
    const std::size_t deletions = std::min(byLength, byEnd);
    std::string shorter;
    shorter.reserve(length - deletions);
    for (std::size_t i = 0; i < length; ++i) {
      const bool deleted = i >= 2 && (i - 2) % 3 == 0 && (i - 2) / 3 < deletions;
      if (!deleted) shorter += key[i];
    }
    key = std::move(shorter);
  }
  return key;
}

std::string RowKeyStem(std::string_view abbreviation, const std::vector<std::string>& fieldValues) {
  std::string key(abbreviation);
  for (const std::string& value : fieldValues) key += value;
  key = UpperCaseAscii(key);
  key = ReplaceText(key, "TRUE", "T", true, false);
  key = ReplaceText(key, "FALSE", "F", true, false);
  key = Trim(key);
  // For example, abbreviation CF with field value c:\temp becomes CFC:\TEMP after upper-casing,
  // then CFCTEMP here.
  std::erase_if(key, [](char c) { return !IsAsciiAlnum(c); });
  return ShortenRowKey(std::move(key));
}

void RowKeyRegistry::Clear() {
  byOrder_.clear();
  orderByLine_.clear();
  usedKeys_.clear();
  firstCandidate_.clear();
  nextOrder_ = 0;
}

void RowKeyRegistry::Unregister(int lineNumber) {
  const auto byLine = orderByLine_.find(lineNumber);
  if (byLine == orderByLine_.end()) return;
  const auto registration = byOrder_.find(byLine->second);
  const std::string key = registration->second.key;
  byOrder_.erase(registration);
  orderByLine_.erase(byLine);
  usedKeys_.erase(key);
  // The freed key may be stem + number for every split into a stem and a decimal tail;
  // each such stem may use that number again.
  for (std::size_t split = key.size(); split > 0 && key[split - 1] >= '0' && key[split - 1] <= '9';
       --split) {
    const std::string tail = key.substr(split - 1);
    // Numbers come from std::to_string, which never writes a leading zero, so such a tail cannot
    // be any stem's number.
    if (tail.size() > 1 && tail.front() == '0') continue;
    // Tails longer than nine digits are not considered, which keeps std::stoi inside int range.
    if (tail.size() > 9) break;
    // For example, freeing AB10 lets a known stem AB1 reuse 0 and a known stem AB reuse 10; only
    // stems already in the map are lowered, and min keeps every smaller number counted as taken.
    const auto candidate = firstCandidate_.find(key.substr(0, split - 1));
    if (candidate != firstCandidate_.end())
      candidate->second = std::min(candidate->second, std::stoi(tail));
  }
}

std::string RowKeyRegistry::Generate(int lineNumber, std::string_view command,
                                     const FieldSource& field) {
  // Dropping the old registration first means a line that now has a command without an
  // abbreviation is left with no key at all.
  Unregister(lineNumber);
  const CommandAbbreviation* entry = FindCommandAbbreviation(command);
  if (entry == nullptr) return std::string();

  std::vector<std::string> values;
  values.reserve(static_cast<std::size_t>(entry->fieldCount));
  for (int k = 1; k <= entry->fieldCount; ++k) values.push_back(field(k));
  const std::string stem = RowKeyStem(entry->abbreviation, values);

  // A new stem starts at 0, so the first line gets stem + 0 and an equal line gets stem + 1; the
  // used-key check also skips a key that a different stem ending in digits already produced.
  int& candidate = firstCandidate_[stem];
  while (usedKeys_.contains(stem + std::to_string(candidate))) ++candidate;
  std::string key = stem + std::to_string(candidate);
  ++candidate;

  usedKeys_.insert(key);
  byOrder_.emplace(nextOrder_, Registration{key, lineNumber});
  orderByLine_[lineNumber] = nextOrder_;
  ++nextOrder_;
  return key;
}

std::string RowKeyRegistry::Generate(const ProjectData& project, const FieldLookup& fields,
                                     int lineNumber) {
  const std::string& key = project.scriptKeys.At(lineNumber);
  return Generate(lineNumber, project.scriptCommands.At(lineNumber),
                  [&](int k) { return fields.Field(key, k); });
}

std::vector<std::string> RowKeyRegistry::Entries() const {
  std::vector<std::string> entries;
  entries.reserve(byOrder_.size() * 2);
  for (const auto& [order, registration] : byOrder_) {
    entries.push_back(registration.key);
    entries.push_back(std::to_string(registration.lineNumber));
  }
  return entries;
}

}  // namespace ziv
