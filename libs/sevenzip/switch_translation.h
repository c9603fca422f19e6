// Turns a method switch string written for the 7-Zip of the codec modules into the
// arguments the installed 7-Zip accepts: switches it no longer knows are rewritten to
// their nearest current form through one table, none is dropped.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ziv::sevenzip {

// One rewrite of a match-finder value ("-m<n>mf=<from>", also "-mmf=<from>").
struct MatchFinderRewrite {
  std::string_view from;
  std::string_view to;
  std::string_view reason;
};

// The table, also for documentation and tests.
std::span<const MatchFinderRewrite> MatchFinderRewrites();

struct TranslatedSwitches {
  std::vector<std::string> arguments;  // ready for the 7-Zip command line
  std::string error;                   // non-empty when the string cannot be used
};

// Splits the string at blanks, rewrites old match finders and, unless the string sets
// its own filter policy with -mf, adds "-mf=off": the current 7-Zip would otherwise put
// a branch filter in front of executables on its own, and the archive must use exactly
// the methods the string names. Only method switches ("-m...") are accepted; anything
// else could change the command (output, password, item selection).
TranslatedSwitches TranslateSwitches(std::string_view switches);

}  // namespace ziv::sevenzip
