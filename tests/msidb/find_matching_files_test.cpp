#include "msidb/find_matching_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "walk_test_support.h"

namespace ziv {
namespace {

using walktest::TempFolder;
using walktest::WriteFile;

class FindMatchingFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.txt", "b.dat", "sub/c.txt", "sub/deep/d.txt", "other/e.txt"}) {
      WriteFile(root / name);
    }
  }

  [[nodiscard]] std::ptrdiff_t IndexOf(const std::vector<std::string>& found,
                                       const std::string& name) const {
    const auto it = std::find(found.begin(), found.end(), root / name);
    return it == found.end() ? -1 : it - found.begin();
  }

  TempFolder root;
};

TEST_F(FindMatchingFilesTest, WithoutRecursionOnlyTheFolderItself) {
  EXPECT_EQ(FindMatchingFiles(root / "*.txt", false, false),
            std::vector<std::string>{root / "a.txt"});
  EXPECT_EQ(FindMatchingFiles(root / "*.*", false, false).size(), 2u);
}

TEST_F(FindMatchingFilesTest, SubFolderFilesComeBeforeTheFolderOwn) {
  const std::vector<std::string> found = FindMatchingFiles(root / "*.txt", true, false);
  ASSERT_EQ(found.size(), 4u);
  for (const char* name : {"a.txt", "sub/c.txt", "sub/deep/d.txt", "other/e.txt"}) {
    EXPECT_GE(IndexOf(found, name), 0) << name;
  }
  EXPECT_LT(IndexOf(found, "sub/deep/d.txt"), IndexOf(found, "sub/c.txt"));
  EXPECT_LT(IndexOf(found, "sub/c.txt"), IndexOf(found, "a.txt"));
  EXPECT_LT(IndexOf(found, "other/e.txt"), IndexOf(found, "a.txt"));
}

TEST_F(FindMatchingFilesTest, FoldersAreListedAfterTheirContentWhenAsked) {
  const std::vector<std::string> found = FindMatchingFiles(root / "*.txt", true, true);
  EXPECT_LT(IndexOf(found, "sub/deep/d.txt"), IndexOf(found, "sub/deep"));
  EXPECT_LT(IndexOf(found, "sub/deep"), IndexOf(found, "sub/c.txt"));
  EXPECT_LT(IndexOf(found, "sub/c.txt"), IndexOf(found, "sub"));
  EXPECT_GE(IndexOf(found, "other"), 0);
}

TEST_F(FindMatchingFilesTest, BackslashesAndDotDotResolveByName) {
  const std::string pattern = root.Path() + "sub\\deep\\..\\..\\*.txt";
  EXPECT_EQ(FindMatchingFiles(pattern, false, false), std::vector<std::string>{root / "a.txt"});
  EXPECT_EQ(FullPatternPath(pattern), root / "*.txt");
}

TEST_F(FindMatchingFilesTest, LinkLoopsAreNotFollowedForever) {
  std::filesystem::create_directory_symlink(root.Path(), root / "sub/loop");
  std::filesystem::create_directory_symlink(root / "other", root / "sub/alias");
  const std::vector<std::string> found = FindMatchingFiles(root / "*.txt", true, false);
  // The loop back to the root adds nothing; a link to a sibling folder is a folder.
  EXPECT_EQ(found.size(), 5u);
  EXPECT_GE(IndexOf(found, "sub/alias/e.txt"), 0);
}

TEST_F(FindMatchingFilesTest, PipesAreMatchedAndMissingFoldersGiveNothing) {
  // A pipe the pattern names is a match, so Install Files can refuse it by name.
  ASSERT_EQ(::mkfifo((root / "pipe.txt").c_str(), 0600), 0);
  EXPECT_NE(IndexOf(FindMatchingFiles(root / "*.txt", false, false), "pipe.txt"), -1);
  EXPECT_TRUE(FindMatchingFiles(root / "missing/*.*", true, false).empty());
}

}  // namespace
}  // namespace ziv
