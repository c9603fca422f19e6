// Wildcard masks of Install Files: the file-name mask of a source pattern and the
// exclusion masks that are tried against full paths. Letter case never matters.
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace ziv {

// A mask compiled once and tried against many texts.
class WildcardMask {
 public:
  enum class Syntax {
    // "*" any run, "?" one character; a final ".*" also matches a name without
    // extension (so "*.*" takes every file), as folder listings on the setup author's
    // platform read it.
    kListing,
    // "*", "?" and "[...]": one character of a set with ranges ("[a-c]") and "!" in
    // front for the complement. "\" and "/" match each other, so a mask written with
    // either separator works on any build machine. A "[" without its "]" raises
    // ziv::Error: a broken exclusion mask must not quietly keep files.
    kExclusion,
  };

  WildcardMask(std::string_view mask, Syntax syntax);
  [[nodiscard]] bool Matches(std::string_view text) const;

 private:
  struct Element {
    enum class Kind { kStar, kOne, kSet } kind;
    std::bitset<256> set;  // characters the element accepts (kSet; literals are sets too)
  };
  [[nodiscard]] static bool MatchElements(const std::vector<Element>& elements,
                                          std::string_view text);

  std::vector<Element> elements_;
  // For the listing syntax: the mask without its final ".*", also tried.
  std::vector<Element> withoutExtension_;
  bool hasWithoutExtension_ = false;
};

bool MatchesListingMask(std::string_view name, std::string_view mask);
bool MatchesExclusionMask(std::string_view path, std::string_view mask);

std::string InvalidMaskText(std::string_view mask);

}  // namespace ziv
