/*
 * Exercises the payload file helpers on a real temporary folder: the streaming copy with its
 * outcome status, error code and cancel callback, the size query with its open-error text, the
 * folder listing, and the payload source, which refuses pipes and devices. Each test makes its own
 * TempFolder, so files written by one test never reach another. The copy tests check more than the
 * content. They also check the modification time carried over to the target, and that no target is
 * left behind after a failure or a cancel.
 */
#include "platform/payload_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "walk_test_support.h"

namespace ziv {
namespace {

using walktest::ReadFile;
using walktest::TempFolder;
using walktest::WriteFile;
namespace fs = std::filesystem;

// The target starts longer than the source. Reading back exactly "new" therefore shows that the
// copy truncated the target rather than writing over its start.
TEST(PayloadFilesTest, CopyReplacesTheTargetAndKeepsTheModificationTime) {
  TempFolder folder;
  WriteFile(folder / "source.bin", "new");
  // A time about 400 days back cannot match the moment of the copy, so an equal time on the target
  // afterwards can only have come from the source.
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(folder / "source.bin", stamp);
  WriteFile(folder / "target.bin", "an older and longer content");

  ASSERT_TRUE(CopyFileStreaming(folder / "source.bin", folder / "target.bin").Copied());
  EXPECT_EQ(ReadFile(folder / "target.bin"), "new");
  EXPECT_EQ(fs::last_write_time(folder / "target.bin"), stamp);
}

TEST(PayloadFilesTest, FailuresTellWhichSideFailedAndLeaveNoTarget) {
  TempFolder folder;
  WriteFile(folder / "source.bin", "data");

  // A missing source reports the errno of the failed open, here ENOENT, and no target file is
  // created.
  CopyOutcome missingSource = CopyFileStreaming(folder / "gone.bin", folder / "t1.bin");
  EXPECT_EQ(missingSource.status, CopyOutcome::Status::kSourceUnreadable);
  EXPECT_EQ(missingSource.errorCode, ENOENT);
  EXPECT_FALSE(fs::exists(folder / "t1.bin"));

  // A target inside folders that do not exist fails on the target side, even though the source is
  // readable.
  EXPECT_EQ(CopyFileStreaming(folder / "source.bin", folder / "no/such/folder/t.bin").status,
            CopyOutcome::Status::kTargetFailed);
  // A folder given as the source counts as unreadable, not as a failure of the target.
  EXPECT_EQ(CopyFileStreaming(folder.Path(), folder / "t2.bin").status,
            CopyOutcome::Status::kSourceUnreadable);
}

TEST(PayloadFilesTest, CopyOntoItselfKeepsTheFile) {
  TempFolder folder;
  WriteFile(folder / "same.bin", "keep me");
  fs::create_symlink(folder / "same.bin", folder / "link.bin");
  // The link resolves to the source itself, so a copy that truncated its target first would lose
  // the content; "keep me" read back shows it did not.
  EXPECT_TRUE(CopyFileStreaming(folder / "same.bin", folder / "link.bin").Copied());
  EXPECT_EQ(ReadFile(folder / "same.bin"), "keep me");
}

TEST(PayloadFilesTest, CancelInsideALargeFileRemovesThePartialCopy) {
  TempFolder folder;
  // 20 << 20 is 20 MiB, large enough that the copy asks the cancel callback while still inside the
  // file; the callback answers cancel on its first call.
  WriteFile(folder / "large.bin", std::string(20u << 20, 'z'));
  int asked = 0;
  const CopyOutcome outcome =
      CopyFileStreaming(folder / "large.bin", folder / "copy.bin", [&] { return ++asked >= 1; });
  EXPECT_EQ(outcome.status, CopyOutcome::Status::kCancelled);
  EXPECT_GE(asked, 1);
  EXPECT_FALSE(fs::exists(folder / "copy.bin"));
}

TEST(PayloadFilesTest, SizeOfAMissingFileIsTheFileOpenError) {
  TempFolder folder;
  WriteFile(folder / "five.bin", "12345");
  EXPECT_EQ(FileSizeOf(folder / "five.bin"), 5u);
  try {
    FileSizeOf(folder / "gone.bin");
    FAIL() << "no error";
  } catch (const std::exception& error) {
    // The exception text must equal FileOpenErrorText for this path and ENOENT, and it must
    // contain the quoted path.
    EXPECT_EQ(std::string(error.what()), FileOpenErrorText(folder / "gone.bin", ENOENT));
    EXPECT_NE(std::string(error.what()).find("Cannot open file \"" + (folder / "gone.bin") + "\"."),
              std::string::npos);
  }
}

// Links are followed: a link to a folder lists as a folder, and links to a file or to nothing list
// as files, as does the pipe.
TEST(PayloadFilesTest, ListingFollowsLinksAndListsEverythingElseAsFiles) {
  TempFolder folder;
  WriteFile(folder / "file.txt");
  fs::create_directory(folder / "dir");
  fs::create_symlink(folder / "file.txt", folder / "filelink");
  fs::create_symlink(folder / "dir", folder / "dirlink");
  fs::create_symlink(folder / "nowhere", folder / "dangling");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  std::vector<std::pair<std::string, bool>> entries;
  for (const FolderEntry& entry : ListFolder(folder.Path()))
    entries.emplace_back(entry.name, entry.isFolder);
  // The listing order is not part of the contract, so both sides are sorted before the comparison.
  std::sort(entries.begin(), entries.end());
  const std::vector<std::pair<std::string, bool>> expected{{"dangling", false}, {"dir", true},
                                                           {"dirlink", true},   {"file.txt", false},
                                                           {"filelink", false}, {"pipe", false}};
  EXPECT_EQ(entries, expected);
}

TEST(PayloadFilesTest, APipeOrDeviceIsNamedAndNeverOpened) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* kind;
  } cases[] = {{folder / "pipe", "a pipe"}, {"/dev/null", "a device"}};
  for (const auto& c : cases) {
    // A pipe nobody writes to would block an open: the test returns at all only if
    // nothing opened it.
    try {
      PayloadSource source(c.path);
      ADD_FAILURE() << "opened " << c.path;
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), NotAFileText(c.path, c.kind));
    }
    // The overload that takes an error code reports through the code instead of throwing; any
    // non-zero code passes.
    int code = 0;
    PayloadSource quiet(c.path, code);
    EXPECT_NE(code, 0) << c.path;
  }
}

}  // namespace
}  // namespace ziv
