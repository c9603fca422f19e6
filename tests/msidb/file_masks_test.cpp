/*
 * Checks the two mask matchers. MatchesListingMask matches a bare name with ? and *, ignores
 * letter case, lets "*.*" take names without a dot, and treats brackets as plain characters.
 * MatchesExclusionMask matches whole paths, accepts either separator, and supports sets with
 * ranges and ! negation. An unclosed set makes it throw an Error carrying InvalidMaskText.
 */
#include "msidb/file_masks.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace ziv {
namespace {

// One check: mask and text, and whether they must match.
struct MaskCase {
  const char* mask;
  const char* text;
  bool matches;
};

TEST(ListingMaskTest, MatchesNamesAsTheAuthoringPlatformLists) {
  const MaskCase cases[] = {
      {"*.*", "readme", true},  // "*.*" takes names without a dot too
      {"*.*", "a.b.c", true},
      {"*.txt", "NOTES.TXT", true},  // letter case never matters
      {"*.txt", "notes.txt.bak", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"readme.*", "README", true},
      {"readme.*", "readme.md", true},
      {"readme.*", "readme2", false},
      {"[ab]*", "[ab]x", true},  // brackets are plain characters in a listing
      {"[ab]*", "a", false},
      {"*", "", true},
      {"x*y*z", "xAAyBBz", true},
      {"x*y*z", "xAAzBBy", false},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MatchesListingMask(c.text, c.mask), c.matches) << c.mask << " / " << c.text;
  }
}

TEST(ExclusionMaskTest, MatchesFullPathsWithSetsAndEitherSeparator) {
  const MaskCase cases[] = {
      {"*.tmp", "/src/app/cache.TMP", true},
      {"*.tmp", "/src/app/cache.tmpx", false},
      {"*\\obj\\*", "/src/obj/a.o", true},
      {"*/obj/*", "/src/obj/a.o", true},
      {"*\\obj\\*", "/src/objects/a.o", false},
      {"*[0-9].log", "/x/app7.log", true},
      {"*[0-9].log", "/x/appx.log", false},
      {"*[!0-9].log", "/x/appx.log", true},
      {"*[!0-9].log", "/x/app7.log", false},
      {"*[a-c].dat", "/x/B.DAT", true},  // sets ignore letter case as well
      {"*[xyz].dat", "/x/q.dat", false},
      {"*.?", "/a/b.c", true},
      {"*.?", "/a/b.cc", false},
      {"*my file*", "/a/my file.txt", true},
      {"*.*", "/a/b", false},  // no listing rule here: the mask is literal
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MatchesExclusionMask(c.text, c.mask), c.matches) << c.mask << " / " << c.text;
  }
}

TEST(ExclusionMaskTest, UnclosedSetIsAnErrorNotASilentMiss) {
  try {
    MatchesExclusionMask("/a/b", "*[abc");
    // Reached only if no Error was thrown.
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), InvalidMaskText("*[abc"));
  }
}

}  // namespace
}  // namespace ziv
