/*
 * Implements the key and tree operations of the resource model: making a name key from ASCII, the
 * key order used by the tree's three maps, and find, set and erase along type, name and language.
 */
#include "peres/resource_tree.h"

#include <algorithm>

#include "platform/ascii_case.h"

namespace ziv {

ResourceKey ResourceKey::Name(std::string_view asciiName) {
  std::u16string name;
  // Each byte is widened as unsigned, so bytes of 0x80 and above become code units 0x80 to 0xFF
  // rather than negative values.
  for (char c : asciiName) name.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return Name(std::move(name));
}

bool ResourceKeyLess::operator()(const ResourceKey& a, const ResourceKey& b) const {
  // Names sort before identifiers. Names compare by ASCII upper case, and on a common prefix the
  // shorter sorts first, so "Icon" and "ICON" are one map key.
  if (a.named != b.named) return a.named;
  if (!a.named) return a.id < b.id;
  size_t n = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = UpperAscii(a.name[i]);
    char16_t y = UpperAscii(b.name[i]);
    if (x != y) return x < y;
  }
  return a.name.size() < b.name.size();
}

const ResourceEntry* ResourceTree::Find(const ResourceKey& type, const ResourceKey& name,
                                        const ResourceKey& language) const {
  auto t = types.find(type);
  if (t == types.end()) return nullptr;
  auto n = t->second.names.find(name);
  if (n == t->second.names.end()) return nullptr;
  auto l = n->second.languages.find(language);
  if (l == n->second.languages.end()) return nullptr;
  return &l->second;
}

void ResourceTree::Set(const ResourceKey& type, const ResourceKey& name,
                       const ResourceKey& language, ResourceEntry entry) {
  // Creates any missing type or name node with zeroed directory info, and replaces an existing
  // entry.
  types[type].names[name].languages[language] = std::move(entry);
}

bool ResourceTree::Erase(const ResourceKey& type, const ResourceKey& name,
                         const ResourceKey& language) {
  auto t = types.find(type);
  if (t == types.end()) return false;
  auto n = t->second.names.find(name);
  if (n == t->second.names.end()) return false;
  if (n->second.languages.erase(language) == 0) return false;
  // Pruning leaves no empty directory for the builder to write out.
  if (n->second.languages.empty()) t->second.names.erase(n);
  if (t->second.names.empty()) types.erase(t);
  return true;
}

}  // namespace ziv
