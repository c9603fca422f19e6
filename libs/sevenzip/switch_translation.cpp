/*
 * Converts a blank-separated 7-Zip method switch string into command-line arguments. Each token
 * must start with "-m", match-finder values listed in kRewrites are replaced by their current
 * names, and "-mf=off" is appended unless some token already sets the filter policy.
 * TranslateSwitches walks the string once and calls MatchFinderValueAt and IsFilterPolicy on every
 * token. The first token that is not a method switch ends the walk with an error and an empty
 * argument list.
 */
#include "libs/sevenzip/switch_translation.h"

#include <array>

#include "platform/ascii_case.h"

namespace ziv::sevenzip {

namespace {

// The current 7-Zip answers E_INVALIDARG to these values.
constexpr std::array kRewrites = {
    MatchFinderRewrite{"bt4b", "bt4",
                       "the big-hash variant of the 4-byte binary-tree finder was folded "
                       "into bt4"},
    MatchFinderRewrite{"hc3", "hc4",
                       "the 3-byte hash-chain finder was removed; hc4 is the hash-chain "
                       "finder that remains"},
};

// Only the first prefix.size() characters are compared, so "-M5MF=" starts with "-m"; a text
// shorter than the prefix answers false.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// "-m<digits>mf=" or "-mmf=": returns the position of the value, or npos.
std::size_t MatchFinderValueAt(std::string_view token) {
  if (!StartsWithIgnoringCase(token, "-m")) return std::string_view::npos;
  // Skips the optional level digits: for "-m1mf=hc3" the digit "1" is passed, "mf=" is found at 3
  // and the value starts at 6; for "-mmf=bt4b" it starts at 5; "-mx=9" gives npos.
  std::size_t pos = 2;
  while (pos < token.size() && std::isdigit(static_cast<unsigned char>(token[pos]))) ++pos;
  if (!StartsWithIgnoringCase(token.substr(pos), "mf=")) return std::string_view::npos;
  return pos + 3;
}

// "-mf", "-mf=..." : the filter policy switch (not a match finder).
bool IsFilterPolicy(std::string_view token) {
  // "-mf", "-mf=off" and "-mf-" match, while "-mfb=64" does not, because its fourth character is
  // 'b'.
  return StartsWithIgnoringCase(token, "-mf") &&
         (token.size() == 3 || token[3] == '=' || token[3] == '-' || token[3] == '+');
}

}  // namespace

std::span<const MatchFinderRewrite> MatchFinderRewrites() { return kRewrites; }

TranslatedSwitches TranslateSwitches(std::string_view switches) {
  TranslatedSwitches result;
  bool ownFilterPolicy = false;
  std::size_t pos = 0;
  while (pos < switches.size()) {
    while (pos < switches.size() && std::isspace(static_cast<unsigned char>(switches[pos]))) ++pos;
    std::size_t end = pos;
    while (end < switches.size() && !std::isspace(static_cast<unsigned char>(switches[end]))) ++end;
    // end equals pos only when the rest is blanks, so trailing blanks end the walk.
    if (end == pos) break;
    std::string token(switches.substr(pos, end - pos));
    pos = end;

    // The size check rejects a bare "-m". Clearing the arguments means the caller gets either
    // every argument or an error, never a partial list.
    if (!StartsWithIgnoringCase(token, "-m") || token.size() < 3) {
      result.error = "\"" + token + "\" is not a compression method switch";
      result.arguments.clear();
      return result;
    }
    if (IsFilterPolicy(token)) ownFilterPolicy = true;
    const std::size_t valueAt = MatchFinderValueAt(token);
    if (valueAt != std::string_view::npos) {
      const std::string_view value = std::string_view(token).substr(valueAt);
      // The case-blind match rewrites "HC3" too; the part before the value keeps its own case, so
      // "-m0MF=hc3" becomes "-m0MF=hc4".
      for (const MatchFinderRewrite& rewrite : kRewrites) {
        if (SameTextIgnoreCase(value, rewrite.from)) {
          token = token.substr(0, valueAt) + std::string(rewrite.to);
          break;
        }
      }
    }
    result.arguments.push_back(std::move(token));
  }
  // This is added last, so an empty or all-blank string yields just "-mf=off".
  if (!ownFilterPolicy) result.arguments.emplace_back("-mf=off");
  return result;
}

}  // namespace ziv::sevenzip
