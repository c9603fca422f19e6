/*
 * Checks TranslateSwitches, which turns a string of 7-Zip method switches into an argument list.
 * Retired match finder values are rewritten, every other switch is kept in its order, and
 * "-mf=off" is appended unless the string sets its own filter policy. Anything but method switches
 * gives an error and no arguments. The last test runs the 7-Zip program on each row of
 * MatchFinderRewrites, once with the old value and once with its translation.
 */
#include "libs/sevenzip/switch_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/test_support.h"

namespace ziv::sevenzip {
namespace {

using Args = std::vector<std::string>;

TEST(SwitchTranslation, RewritesRetiredMatchFindersAndKeepsEverythingElse) {
  struct Case {
    std::string switches;
    Args expected;
  };
  // Tokens split on any run of spaces, match finder values match without regard to case ("BT4B"
  // becomes "bt4"), and an empty string still yields "-mf=off".
  const Case cases[] = {
      {"-m0mf=hc3", {"-m0mf=hc4", "-mf=off"}},
      {"-m1mf=bt4b -m2mf=BT4B", {"-m1mf=bt4", "-m2mf=bt4", "-mf=off"}},
      {"-mmf=bt4b", {"-mmf=bt4", "-mf=off"}},
      {"-m0mf=bt4 -m0fb=32", {"-m0mf=bt4", "-m0fb=32", "-mf=off"}},
      {"  -mmt=off   -m0=Copy  ", {"-mmt=off", "-m0=Copy", "-mf=off"}},
      // A filter policy of the string's own stays; "-mfb" is fast bytes, not a policy.
      {"-mf=BCJ -m0=LZMA", {"-mf=BCJ", "-m0=LZMA"}},
      {"-mfb=64", {"-mfb=64", "-mf=off"}},
      {"", {"-mf=off"}},
  };
  for (const Case& c : cases) {
    const TranslatedSwitches result = TranslateSwitches(c.switches);
    EXPECT_TRUE(result.error.empty()) << c.switches;
    EXPECT_EQ(result.arguments, c.expected) << c.switches;
  }
}

TEST(SwitchTranslation, RefusesAnythingButMethodSwitches) {
  // Each string holds a non-method switch, a bare word, or a lone "-m" with nothing after it; one
  // bad token fails the whole string, even after a valid "-m0=LZMA".
  for (const std::string switches :
       {"-m0=LZMA -psecret", "-oelsewhere", "-m0=LZMA extra.txt", "-t7z", "-m", "-sdel"}) {
    const TranslatedSwitches result = TranslateSwitches(switches);
    EXPECT_FALSE(result.error.empty()) << switches;
    EXPECT_TRUE(result.arguments.empty()) << switches;
  }
}

// Each row of the table exists because 7zz refuses the old value, and its replacement
// must be one that 7zz takes.
TEST(SwitchTranslation, EveryRewriteTurnsARefusedValueIntoAnAcceptedOne) {
  ziv::testing::TempFolder scratch;
  ziv::testing::WriteFile(scratch / "in.txt", "some text to pack");
  for (const MatchFinderRewrite& rewrite : MatchFinderRewrites()) {
    const std::string old = "-m0mf=" + std::string(rewrite.from);
    const auto refused = ziv::testing::RunSevenZipProgram(
        {"a", "-t7z", "-m0=LZMA", old, scratch / "old.7z", scratch / "in.txt"});
    EXPECT_NE(refused.exitCode, 0) << old;

    const TranslatedSwitches translated = TranslateSwitches("-m0=LZMA " + old);
    // ASSERT stops the whole test, not only this row, when a translation fails.
    ASSERT_TRUE(translated.error.empty());
    Args arguments = {"a", "-t7z"};
    arguments.insert(arguments.end(), translated.arguments.begin(), translated.arguments.end());
    arguments.push_back(scratch / "new.7z");
    arguments.push_back(scratch / "in.txt");
    const auto accepted = ziv::testing::RunSevenZipProgram(arguments);
    EXPECT_EQ(accepted.exitCode, 0) << old << ": " << accepted.errors;
  }
}

}  // namespace
}  // namespace ziv::sevenzip
