/*
 * Checks the path helpers that turn backslash project paths into host paths, add trailing
 * separators, split file names, resolve relative paths and create folders.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace ziv {
namespace {

TEST(PathsTest, SeparatorsAndDriveParts) {
  struct Case {
    const char* path;
    bool drive;
    const char* host;
    const char* withSeparator;
  };
  // A leading separator of either kind counts as a drive part; WithTrailingSeparator adds '/'
  // unless the path already ends in '/' or '\\', and leaves the empty path empty.
  const Case cases[] = {
      {"", false, "", ""},
      {"/src/app", true, "/src/app", "/src/app/"},
      {"\\src\\app\\", true, "/src/app/", "\\src\\app\\"},
      {"sub\\proj.mpr", false, "sub/proj.mpr", "sub\\proj.mpr/"},
      {"out/", false, "out/", "out/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(HasDrivePart(c.path), c.drive);
    EXPECT_EQ(ToHostPath(c.path), c.host);
    EXPECT_EQ(WithTrailingSeparator(c.path), c.withSeparator);
  }
  EXPECT_EQ(WithTrailingBackslash(""), "");
  EXPECT_EQ(WithTrailingBackslash("data"), "data\\");
  EXPECT_EQ(WithTrailingBackslash("data\\"), "data\\");
  EXPECT_EQ(ToWindowsPath("_/src/a.exe"), "_\\src\\a.exe");
}

TEST(PathsTest, FileNameParts) {
  EXPECT_EQ(ExtractFileDir("/a/b/c.mpr"), "/a/b/");
  EXPECT_EQ(ExtractFileDir("c.mpr"), "");
  EXPECT_EQ(ExtractFileDir("runtimes\\x.vel"), "runtimes\\");
  EXPECT_EQ(ExtractFileName("runtimes\\x.vel"), "x.vel");
  EXPECT_EQ(ExtractFileName("/a/b/"), "");
  // Only the last extension is dropped, and a dot in a folder name is not taken for one.
  EXPECT_EQ(ExtractBaseName("/a/setup.tar.gz"), "setup.tar");
  EXPECT_EQ(ExtractBaseName("/a.b/noext"), "noext");
  EXPECT_EQ(ExtractBaseName("ab.abc.ab"), "ab.abc");  // the extension, not its first look-alike
  EXPECT_EQ(ExtractBaseName("setup.msi.msi"), "setup.msi");
  EXPECT_EQ(ExtractFileExt("/a.b/noext"), "");
  EXPECT_EQ(ExtractFileExt("x.Vel"), ".Vel");
}

TEST(PathsTest, ResolveAgainstKeepsAbsolutePaths) {
  EXPECT_EQ(ResolveAgainst("/proj/", "files\\a.txt"), "/proj/files/a.txt");
  EXPECT_EQ(ResolveAgainst("/proj", "files/a.txt"), "/proj/files/a.txt");
  EXPECT_EQ(ResolveAgainst("/proj/", "/abs/a.txt"), "/abs/a.txt");
  // An empty relative path stays empty rather than becoming the base folder.
  EXPECT_EQ(ResolveAgainst("/proj/", ""), "");
}

TEST(PathsTest, ForceDirectoriesCreatesParentsAndRejectsFiles) {
  const std::string root = ::testing::TempDir() + "ziv_paths_test/";
  ASSERT_TRUE(ForceDirectories(root + "a/b/c"));
  EXPECT_TRUE(DirectoryExists(root + "a/b/c"));
  // Backslashes count as separators, and a folder that already exists still counts as success.
  EXPECT_TRUE(ForceDirectories(root + "a\\b"));  // project text separators
  // FileExists is false for a folder.
  EXPECT_FALSE(FileExists(root + "a"));
  EXPECT_FALSE(ForceDirectories(""));
  // A path the process cannot create gives false rather than an exception.
  EXPECT_FALSE(ForceDirectories("/proc/self/not/allowed"));
}

}  // namespace
}  // namespace ziv
