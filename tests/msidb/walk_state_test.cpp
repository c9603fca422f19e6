/*
 * Checks that WalkState hands back installed-file and payload records exactly as they were added,
 * even for odd shapes: trailing separators, empty fields, mixed slashes and a bare root path. It
 * also checks that reading past the end throws std::out_of_range, and that Reset empties both
 * lists so the next add lands at index 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msidb/walk_state.h"

namespace ziv {
namespace {

// Records are stored packed, paths cut into folder and name: every form reads back whole.
TEST(WalkStateTest, RecordsReadBackAsAddedUntilReset) {
  WalkState walk;
  // The four records cover a full path with a name, a path ending in a backslash (empty name), a
  // name with no folder, and an empty destination, so each way of cutting folder from name is read
  // back.
  const std::vector<InstalledFile> files{
      {"[INSTALLDIR]App\\a.txt", "f_a.txt", "FLINE1", "/src/app/a.txt"},
      {"[INSTALLDIR]App\\sub\\", "f_sub", "", "relative"},
      {"name only", "", "FLINE1,FLINE2", "/"},
      {"", "f_empty", "FLINE1", "C:\\mixed/seps\\file"}};
  for (const InstalledFile& file : files) walk.AddInstalledFile(file);
  const std::vector<PayloadEntry> payload{{"Disk1", "_C:\\src\\app\\a.txt", "Disk1\\KEY\\"},
                                          {"", "plain", ""}};
  for (const PayloadEntry& entry : payload) walk.AddPayload(entry);

  ASSERT_EQ(walk.InstalledFileCount(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const InstalledFile read = walk.InstalledFileAt(i);
    EXPECT_EQ(read.destination, files[i].destination);
    EXPECT_EQ(walk.InstalledDestinationAt(i), files[i].destination);
    EXPECT_EQ(read.fileReference, files[i].fileReference);
    EXPECT_EQ(read.feature, files[i].feature);
    EXPECT_EQ(read.sourcePath, files[i].sourcePath);
  }
  // PayloadMapEntries flattens each entry into three strings in the order added, so two entries
  // give six strings, including the empty fields.
  EXPECT_EQ(walk.PayloadMapEntries(), (std::vector<std::string>{"Disk1", "_C:\\src\\app\\a.txt",
                                                                "Disk1\\KEY\\", "", "plain", ""}));
  EXPECT_THROW((void)walk.InstalledFileAt(files.size()), std::out_of_range);

  // After Reset both counts are zero, and a new payload is read back at index 0, not after the old
  // ones.
  walk.Reset();
  EXPECT_EQ(walk.InstalledFileCount(), 0u);
  EXPECT_EQ(walk.PayloadCount(), 0u);
  walk.AddPayload({"M", "x\\y", "M\\K\\"});
  EXPECT_EQ(walk.PayloadAt(0).storagePath, "x\\y");
}

}  // namespace
}  // namespace ziv
