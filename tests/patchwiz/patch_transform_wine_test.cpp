// The transforms of a patch applied by the installer's own engine (under wine).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "releases_fixture.h"
#include "wine_support.h"

namespace ziv::patchwiz {
namespace {

using namespace testing;

// Every test of this fixture is skipped when wine cannot be run, because the transforms are
// applied by the installer engine under wine.
class PatchTransforms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ziv::testing::WineAvailable()) GTEST_SKIP() << "wine is not installed";
  }
};

TEST_F(PatchTransforms, TurnTheTargetIntoTheUpgradedDatabasePlusThePatchRows) {
  Releases r;
  r.Write();
  ASSERT_TRUE(r.Build()) << ReadText(r.log);
  ExtractStorage(r.patch, "TARGET1ToUPGRADE", r.folder / "t1.mst");
  ExtractStorage(r.patch, "#TARGET1ToUPGRADE", r.folder / "t2.mst");
  // The transforms are applied in storage order: the plain one to the target, then the "#" one to
  // that result.
  const std::string once = ApplyTransform(r.target, r.folder / "t1.mst", r.folder / "once.msi");
  const std::string twice = ApplyTransform(once, r.folder / "t2.mst", r.folder / "twice.msi");

  // Rows are sorted on both sides, so the comparison ignores row order.
  for (const std::string table :
       {"Component", "Registry", "Property", "FeatureComponents", "Directory"}) {
    auto patched = Rows(twice, table), expected = Rows(r.upgraded, table);
    std::sort(patched.begin(), patched.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(patched, expected) << table;
  }
  // Files: the upgraded rows, apart from the patch's sequences and attributes.
  EXPECT_EQ(WithoutColumn(WithoutColumn(Rows(twice, "File"), 7), 6),
            WithoutColumn(WithoutColumn(Rows(r.upgraded, "File"), 7), 6));
  // Rows are keyed by the File column; a missing key would give an empty row here.
  std::map<std::string, TextRow> files;
  for (const TextRow& row : Rows(twice, "File")) files[row[0]] = row;
  EXPECT_EQ(files["keep.txt"][7], "3") << "an unchanged file keeps its place";
  // Patched files come from the patch's cabinet; an added one is marked as added by a patch.
  EXPECT_EQ(files["added.txt"][6], std::to_string(0x4000 | 0x1000));
  EXPECT_EQ(files["change.txt"][6], std::to_string(0x4000));
  // A set is compared because the test does not fix which of the two patched files gets sequence 4
  // and which 5.
  EXPECT_EQ((std::set<std::string>{files["added.txt"][7], files["change.txt"][7]}),
            (std::set<std::string>{"4", "5"}));

  const auto media = Query(
      twice, "SELECT `DiskId`, `LastSequence`, `Cabinet`, `Source` FROM `Media` ORDER BY `DiskId`");
  // Disk 1 keeps the target's files up to sequence 3, and the patch adds disk 2 ending at 5 with
  // the cabinet stream named after a "#".
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(media[0], (TextRow{"1", "3", msidbwrap::testing::kNull, msidbwrap::testing::kNull}));
  EXPECT_EQ(media[1][0], "2");
  EXPECT_EQ(media[1][1], "5");
  EXPECT_EQ(media[1][2].substr(0, 9), "#PCW_CAB_");
  EXPECT_EQ(media[1][3], "PATCHMediaSrcProp");
  const auto patchCode =
      Query(r.pcp, "SELECT `Value` FROM `Properties` WHERE `Name` = 'PatchGUID'");
  // The patched database must hold one PatchPackage row, tying the properties file's PatchGUID to
  // disk 2.
  EXPECT_EQ(Rows(twice, "PatchPackage"), (std::vector<TextRow>{{patchCode.at(0).at(0), "2"}}));
}

// The same missing file that makes the plain build fail is accepted with ignoreMissing, passed on
// to the properties file.
TEST_F(PatchTransforms, AMissingTargetFileIsTakenAsChangedWhenTheProjectSaysSo) {
  Releases r;
  r.first.missingOnDisk = {"keep.txt"};
  r.Write();
  ASSERT_TRUE(r.Build(true)) << ReadText(r.log);
  ExtractStorage(r.patch, "TARGET1ToUPGRADE", r.folder / "t1.mst");
  const std::string once = ApplyTransform(r.target, r.folder / "t1.mst", r.folder / "once.msi");
  const auto keep = Query(once, "SELECT `Sequence` FROM `File` WHERE `File` = 'keep.txt'");
  // A sequence above 3 shows keep.txt was moved onto the patch's media, as a changed file would
  // be.
  EXPECT_GT(std::stoi(keep.at(0).at(0)), 3);
}

}  // namespace
}  // namespace ziv::patchwiz
