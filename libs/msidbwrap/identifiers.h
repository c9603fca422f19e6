// Keys, file names and component codes in the forms the installer accepts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/number_map.h"
#include "platform/text_pool.h"
#include "platform/ascii_case.h"

namespace ziv::msidbwrap {

// Installer identifiers: letters, digits, '_' and '.', starting with a letter or '_'.
bool IsIdentifier(std::string_view text);

// Text made into an identifier of at most maxLength characters. Text cut to fit keeps a
// hash of the whole text, so texts that differ only at the end stay apart.
std::string MakeIdentifier(std::string_view text, std::size_t maxLength);

// Keys unique within one table. The same sequence of requests gives the same keys, so
// rebuilding a project keeps its keys.
class KeyPool {
 public:
  // Keeps its keys in texts, which must outlive it.
  explicit KeyPool(TextPool& texts) : texts_(&texts) {}

  // The identifier of base when free, else that identifier with "_1", "_2", ... appended.
  std::string Unique(std::string_view base, std::size_t maxLength);
  // Takes a key as it is; false when it is already taken.
  bool Claim(const std::string& key);
  bool Contains(const std::string& key) const {
    const uint32_t text = texts_->Find(key);
    return text != TextPool::kNone && taken_.Find(text) != nullptr;
  }

 private:
  // Whether the key was free; it is taken now.
  bool Take(std::string_view key);

  TextPool* texts_;
  NumberMap taken_;  // text numbers of the keys given out
  std::unordered_map<std::string, unsigned> nextSuffix_;
};

// A file or folder name usable on the target: not empty, not "." or "..", none of the
// characters that Windows forbids in names.
bool IsValidLongName(std::string_view name);
bool IsValidShortName(std::string_view name);

// The installer's name field ("name" or "SHORT~N.EXT|long name") for names in one folder;
// generated short names are unique per folder, and one long name keeps one short name.
class ShortNames {
 public:
  // Keeps its names in texts, which must outlive it.
  explicit ShortNames(TextPool& texts) : texts_(texts) {}

  std::string NameField(const std::string& folderKey, const std::string& longName);

 private:
  // All by (folder, upper-case text) pairs of numbers in texts_. A long name and the short
  // name it takes are one text when the long name is a short name itself, so one map holds
  // both: a long name's name field, or kTaken for a short name made up for another name.
  static constexpr uint32_t kTaken = TextPool::kNone - 1;
  TextPool& texts_;
  NumberMap names_;
  NumberMap lastTail_;
};

// A braced upper-case GUID derived (SHA-1 name-based, version 5) from the parts.
std::string DerivedGuid(const std::vector<std::string>& parts);

}  // namespace ziv::msidbwrap
