/*
 * Tests FindMatchingFiles, which turns a folder path plus a name mask into the list of matching
 * paths. Options control whether it recurses, whether folders are listed, which folder is skipped,
 * and a cancel check. SetUp writes a.txt and b.dat in the root, plus c.txt, d.txt and e.txt under
 * sub, sub/deep and other. The order checks show that a sub-folder's files come before the
 * folder's own files, and a listed folder comes after its contents. Links are followed but each
 * folder is entered once. A folder that cannot be read ends the search with an Error, while a
 * missing folder simply gives nothing.
 */
#include "msidb/find_matching_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/error.h"
#include "run_program.h"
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

  // Returns the position of root/name in found, or -1 when it is absent; the tests use it for both
  // presence and order.
  [[nodiscard]] std::ptrdiff_t IndexOf(const std::vector<std::string>& found,
                                       const std::string& name) const {
    const auto it = std::find(found.begin(), found.end(), root / name);
    return it == found.end() ? -1 : it - found.begin();
  }

  TempFolder root;
};

TEST_F(FindMatchingFilesTest, WithoutRecursionOnlyTheFolderItself) {
  EXPECT_EQ(FindMatchingFiles(root / "*.txt", {}), std::vector<std::string>{root / "a.txt"});
  // a.txt and b.dat: without recursion the folders sub and other are neither entered nor counted.
  EXPECT_EQ(FindMatchingFiles(root / "*.*", {}).size(), 2u);
}

TEST_F(FindMatchingFilesTest, SubFolderFilesComeBeforeTheFolderOwn) {
  const std::vector<std::string> found = FindMatchingFiles(root / "*.txt", {.recurse = true});
  // The four .txt files; b.dat is the only file that doesn't match.
  ASSERT_EQ(found.size(), 4u);
  for (const char* name : {"a.txt", "sub/c.txt", "sub/deep/d.txt", "other/e.txt"}) {
    EXPECT_GE(IndexOf(found, name), 0) << name;
  }
  EXPECT_LT(IndexOf(found, "sub/deep/d.txt"), IndexOf(found, "sub/c.txt"));
  EXPECT_LT(IndexOf(found, "sub/c.txt"), IndexOf(found, "a.txt"));
  EXPECT_LT(IndexOf(found, "other/e.txt"), IndexOf(found, "a.txt"));
}

TEST_F(FindMatchingFilesTest, FoldersAreListedAfterTheirContentWhenAsked) {
  const std::vector<std::string> found =
      FindMatchingFiles(root / "*.txt", {.recurse = true, .includeFolders = true});
  EXPECT_LT(IndexOf(found, "sub/deep/d.txt"), IndexOf(found, "sub/deep"));
  EXPECT_LT(IndexOf(found, "sub/deep"), IndexOf(found, "sub/c.txt"));
  EXPECT_LT(IndexOf(found, "sub/c.txt"), IndexOf(found, "sub"));
  EXPECT_GE(IndexOf(found, "other"), 0);
}

TEST_F(FindMatchingFilesTest, BackslashesAndDotDotResolveByName) {
  const std::string pattern = root.Path() + "sub\\deep\\..\\..\\*.txt";
  EXPECT_EQ(FindMatchingFiles(pattern, {}), std::vector<std::string>{root / "a.txt"});
  EXPECT_EQ(FullPatternPath(pattern), root / "*.txt");
}

TEST_F(FindMatchingFilesTest, EveryFolderIsEnteredOnceHoweverManyLinksLeadToIt) {
  std::filesystem::create_directory_symlink(root.Path(), root / "sub/loop");
  std::filesystem::create_directory_symlink(root / "other", root / "sub/alias");
  const std::vector<std::string> found = FindMatchingFiles(root / "*.txt", {.recurse = true});
  // The loop back to the root adds nothing; "other" is gathered once, by whichever way
  // the listing reaches it first.
  EXPECT_EQ(found.size(), 4u);
  // Exactly one of the two paths appears, whichever way reaches "other" first.
  EXPECT_NE(IndexOf(found, "sub/alias/e.txt") >= 0, IndexOf(found, "other/e.txt") >= 0);
}

TEST_F(FindMatchingFilesTest, AFanOfLinksEndsAndGathersEachFileOnce) {
  // Each level links twice to the next: followed naively, 2^levels visits.
  constexpr int kLevels = 24;
  for (int level = 0; level < kLevels; ++level) {
    const std::string folder = root / ("fan/l" + std::to_string(level));
    std::filesystem::create_directories(folder);
    if (level + 1 < kLevels) {
      for (const char* name : {"a", "b"}) {
        std::filesystem::create_directory_symlink(root / ("fan/l" + std::to_string(level + 1)),
                                                  folder + "/" + name);
      }
    } else {
      WriteFile(folder + "/leaf.bin");
    }
  }
  const std::vector<std::string> found =
      FindMatchingFiles(root / "fan/l0/*.bin", {.recurse = true});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].ends_with("/leaf.bin")) << found[0];
}

TEST_F(FindMatchingFilesTest, TheSkippedFolderIsNeitherEnteredNorListed) {
  WriteFile(root / "sub/build/app.msi");
  const std::vector<std::string> found = FindMatchingFiles(
      root / "*.*",
      {.recurse = true, .includeFolders = true, .skippedFolder = root / "sub/build/"});
  EXPECT_EQ(IndexOf(found, "sub/build/app.msi"), -1);
  EXPECT_EQ(IndexOf(found, "sub/build"), -1);
  EXPECT_GE(IndexOf(found, "sub/c.txt"), 0);
}

TEST_F(FindMatchingFilesTest, ACancelIsNoticedBetweenFolders) {
  // The first call answers false and the second true. asked ending at 2 shows the check stops
  // being called once it has cancelled.
  int asked = 0;
  EXPECT_THROW(
      {
        try {
          FindMatchingFiles(root / "*.txt",
                            {.recurse = true, .cancelled = [&] { return ++asked >= 2; }});
        } catch (const Error& error) {
          EXPECT_STREQ(error.what(), "Aborted by user");
          // Rethrown so EXPECT_THROW still sees the Error.
          throw;
        }
      },
      Error);
  EXPECT_EQ(asked, 2);
}

TEST_F(FindMatchingFilesTest, AFolderThatCannotBeReadEndsTheSearchNamingIt) {
  // A path longer than the system allows: built one level at a time, relative to the last.
  const std::string part(200, 'd');
  std::string deep = root / "long";
  std::filesystem::create_directories(deep);
  int fd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 24; ++level) {
    ASSERT_EQ(::mkdirat(fd, part.c_str(), 0755), 0);
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    deep += "/" + part;
  }
  ::close(fd);
  try {
    FindMatchingFiles(root / "long/*.txt", {.recurse = true});
    ADD_FAILURE() << "a folder out of reach was skipped in silence";
  } catch (const Error& error) {
    EXPECT_TRUE(
        std::string(error.what()).starts_with("Cannot read folder \"" + root.Path() + "long/"))
        << error.what();
    // The message ends with the system's text for the over-long path.
    EXPECT_TRUE(std::string(error.what()).ends_with("File name too long")) << error.what();
  }
  // Too deep for a removal by full paths; rm descends folder by folder.
  EXPECT_EQ(testing::RunProgram({"rm", "-rf", root / "long"}).exitCode, 0);

  if (::geteuid() != 0) {  // root reads every folder
    std::filesystem::create_directories(root / "locked");
    // Left without any permissions so it cannot be listed; afterwards access is given back so the
    // temporary folder can be removed.
    std::filesystem::permissions(root / "locked", std::filesystem::perms::none);
    EXPECT_THROW(FindMatchingFiles(root / "*.txt", {.recurse = true}), Error);
    std::filesystem::permissions(root / "locked", std::filesystem::perms::owner_all);
  }
}

TEST_F(FindMatchingFilesTest, PipesAreMatchedAndMissingFoldersGiveNothing) {
  // A pipe the pattern names is a match, so Install Files can refuse it by name.
  ASSERT_EQ(::mkfifo((root / "pipe.txt").c_str(), 0600), 0);
  // The fifo is listed like a file, and is not skipped for not being a regular file.
  EXPECT_NE(IndexOf(FindMatchingFiles(root / "*.txt", {}), "pipe.txt"), -1);
  // A folder that doesn't exist gives an empty list, not an Error.
  EXPECT_TRUE(FindMatchingFiles(root / "missing/*.*", {.recurse = true}).empty());
}

}  // namespace
}  // namespace ziv
