/*
 * Compiles a mask once into a list of elements (any run, one character, or a set of accepted
 * bytes) and matches texts with a greedy walk that backs up to the last star. The two syntaxes
 * differ only at compile time: the exclusion syntax reads bracket sets and folds the two
 * separators together, while the listing syntax keeps "[" literal and adds a second element list
 * without a final ".*". Every element that is not a star is a 256-bit set, so letter case is
 * folded when the mask is compiled and never when matching.
 */
#include "msidb/file_masks.h"

#include "platform/ascii_case.h"
#include "platform/error.h"

namespace ziv {

namespace {

// Casting through unsigned char makes bytes above 127 index the bitset at 128..255 instead of
// going negative.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Both letter cases go into the set, so case never matters when matching; separators are folded
// only when the caller asks, which only the exclusion syntax does.
void AddFolded(std::bitset<256>& set, char c, bool separatorsAlike) {
  set.set(Byte(LowerAscii(c)));
  set.set(Byte(UpperAscii(c)));
  if (separatorsAlike && IsSeparator(c)) {
    set.set(Byte('/'));
    set.set(Byte('\\'));
  }
}

}  // namespace

std::string InvalidMaskText(std::string_view mask) {
  return "Invalid wildcard mask \"" + std::string(mask) + "\"";
}

// In the listing syntax "[" falls through to the literal branch, so "[a]" there matches only the
// three characters themselves.
WildcardMask::WildcardMask(std::string_view mask, Syntax syntax) {
  const bool exclusion = syntax == Syntax::kExclusion;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    if (c == '*') {
      // Runs of stars match what one star matches.
      if (elements_.empty() || elements_.back().kind != Element::Kind::kStar) {
        elements_.push_back({Element::Kind::kStar, {}});
      }
    } else if (c == '?') {
      elements_.push_back({Element::Kind::kOne, {}});
    } else if (c == '[' && exclusion) {
      std::size_t j = i + 1;
      bool negate = false;
      if (j < mask.size() && mask[j] == '!') {
        negate = true;
        ++j;
      }
      std::bitset<256> set;
      bool closed = false;
      while (j < mask.size()) {
        if (mask[j] == ']') {
          closed = true;
          break;
        }
        // A "-" is a range only with a character after it that is not "]": "[a-]" has a, "-" and
        // ']' at 1..3, so j+2 reaches the size and "a" and "-" are added singly.
        if (j + 2 < mask.size() && mask[j + 1] == '-' && mask[j + 2] != ']') {
          const unsigned char from = Byte(mask[j]);
          const unsigned char to = Byte(mask[j + 2]);
          // The counter is unsigned int, not char, so a range ending at byte 255 still stops; a
          // reversed range such as "z-a" adds nothing.
          for (unsigned v = from; v <= to; ++v) AddFolded(set, static_cast<char>(v), true);
          j += 3;
        } else {
          AddFolded(set, mask[j], true);
          ++j;
        }
      }
      if (!closed) throw Error(InvalidMaskText(mask));
      // The complement is taken after folding, so "[!a]" rejects both "a" and "A".
      if (negate) set.flip();
      elements_.push_back({Element::Kind::kSet, set});
      // j rests on the "]", and the loop's ++i steps past it.
      i = j;
    } else {
      Element literal{Element::Kind::kSet, {}};
      AddFolded(literal.set, c, exclusion);
      elements_.push_back(literal);
    }
  }

  // For "*.*" the elements are star, dot, star; dropping the last two leaves a single star, which
  // Matches tries only on dotless names.
  if (!exclusion && mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*") {
    withoutExtension_ = elements_;
    withoutExtension_.pop_back();  // the star
    withoutExtension_.pop_back();  // the dot
    hasWithoutExtension_ = true;
  }
}

bool WildcardMask::MatchElements(const std::vector<Element>& elements, std::string_view text) {
  // Greedy matching that returns to the last star on a mismatch: every element but the
  // star takes exactly one character, so this never needs more than one star of memory.
  std::size_t e = 0;
  // starElement and starText record where the latest star began and how much text it has absorbed,
  // so a mismatch can retry from there.
  std::size_t t = 0;
  std::size_t starElement = std::string_view::npos;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (e < elements.size()) {
      const Element& element = elements[e];
      if (element.kind == Element::Kind::kStar) {
        starElement = e++;
        starText = t;
        continue;
      }
      if (element.kind == Element::Kind::kOne || element.set.test(Byte(text[t]))) {
        ++e;
        ++t;
        continue;
      }
    }
    // A mismatch before any star, or text left over after the last element, fails outright when
    // there is no star to back up to.
    if (starElement == std::string_view::npos) return false;
    e = starElement + 1;
    // The star takes one more character: "a*c" on "abc" fails "c" against "b", then retries with
    // the star holding "b" and matches at t=2.
    t = ++starText;
  }
  while (e < elements.size() && elements[e].kind == Element::Kind::kStar) ++e;
  return e == elements.size();
}

bool WildcardMask::Matches(std::string_view text) const {
  if (MatchElements(elements_, text)) return true;
  // A name with no dot at all is what "name.*" also stands for.
  return hasWithoutExtension_ && text.find('.') == std::string_view::npos &&
         MatchElements(withoutExtension_, text);
}

// Each call compiles the mask afresh; callers with many texts can keep a WildcardMask instead.
bool MatchesListingMask(std::string_view name, std::string_view mask) {
  return WildcardMask(mask, WildcardMask::Syntax::kListing).Matches(name);
}

bool MatchesExclusionMask(std::string_view path, std::string_view mask) {
  return WildcardMask(mask, WildcardMask::Syntax::kExclusion).Matches(path);
}

}  // namespace ziv
