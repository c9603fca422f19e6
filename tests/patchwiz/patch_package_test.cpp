/*
 * Builds a patch between the two releases of the Releases fixture and checks what it holds: the
 * compound file's storages and class ids, its summary information, its single cabinet stream
 * (listed with cabextract) and its metadata and sequence tables. It also checks that each kind of
 * failure writes an "ERROR: " reason to the log and removes any patch file left from before.
 * Finally it loads the shared library with dlopen and calls its exported entry directly. Each test
 * makes its own Releases, so each works in its own temporary folder.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libmsi.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "releases_fixture.h"
#include "libs/compound/compound_storage.h"
#include "libs/patchwiz/patch_builder.h"
#include "libs/patchwiz/patchwiz.h"
#include "msidbwrap/msi_reader.h"
#include "libmsi_leaks.h"
#include "temp_folder.h"

namespace ziv::patchwiz {
namespace {

using namespace testing;
using namespace ziv::compound;

// Builds the patch from the plain and the "#" transform between TARGET1 and the upgraded image,
// then reads each part back.
TEST(PatchPackage, TransformsTurnTheTargetIntoTheUpgradedDatabase) {
  Releases r;
  r.Write();
  ASSERT_TRUE(r.Build()) << ReadText(r.log);
  ASSERT_TRUE(std::filesystem::exists(r.patch));
  EXPECT_EQ(ReadText(r.log).find("ERROR: "), std::string::npos);

  const StorageNode root = ReadCompoundFile(r.patch);
  EXPECT_EQ(root.classId, InstallerClassId(kPatchClass));
  ASSERT_NE(root.Child("TARGET1ToUPGRADE"), nullptr);
  ASSERT_NE(root.Child("#TARGET1ToUPGRADE"), nullptr);
  EXPECT_EQ(root.Child("TARGET1ToUPGRADE")->classId, InstallerClassId(kTransformClass));
  // The last-author property lists both transform storages in order, each with a leading colon,
  // joined by a semicolon.
  EXPECT_EQ(Summary(r.patch, LIBMSI_PROPERTY_LASTAUTHOR), ":TARGET1ToUPGRADE;:#TARGET1ToUPGRADE");
  EXPECT_EQ(Summary(r.patch, LIBMSI_PROPERTY_TEMPLATE), r.first.productCode);
  const auto patchCode =
      Query(r.pcp, "SELECT `Value` FROM `Properties` WHERE `Name` = 'PatchGUID'");
  // The patch's UUID summary property must equal the PatchGUID row of the properties file's
  // Properties table.
  EXPECT_EQ(Summary(r.patch, LIBMSI_PROPERTY_UUID), patchCode.at(0).at(0));

  std::vector<std::string> cabinets;
  for (const TextRow& row : Query(r.patch, "SELECT `Name` FROM `_Streams`")) {
    // rfind with position 0 only matches at the start, so this keeps the stream names that begin
    // with PCW_CAB_.
    if (row[0].rfind("PCW_CAB_", 0) == 0) cabinets.push_back(row[0]);
  }
  ASSERT_EQ(cabinets.size(), 1u);
  const std::string streamName = cabinets[0];
  // The cabinet: the changed and added files under their keys, stored.
  const std::string cabinet = msidbwrap::testing::StreamData(
      r.patch, "SELECT `Data` FROM `_Streams` WHERE `Name` = '" + streamName + "'");
  // The size check keeps the header reads below, up to index 42, inside the stream.
  ASSERT_GT(cabinet.size(), 44u);
  EXPECT_EQ(cabinet.substr(0, 4), "MSCF");
  EXPECT_EQ(cabinet[36 + 6], 0) << "stored without compression";
  std::ofstream(r.folder / "patch.cab", std::ios::binary) << cabinet;
  const std::string listing =
      msidbwrap::testing::RunProgram("cabextract -l '" + (r.folder / "patch.cab") + "'");
  EXPECT_NE(listing.find("added.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("change.txt"), std::string::npos) << listing;
  // keep.txt is the same in both releases, so it must not be in the cabinet.
  EXPECT_EQ(listing.find("keep.txt"), std::string::npos) << listing;

  const auto metadata =
      Query(r.patch,
            "SELECT `Property`, `Value` FROM `MsiPatchMetadata` WHERE `Property` = 'Description'");
  // The comma and the quotes must come back as part of one Description value.
  EXPECT_EQ(metadata, (std::vector<TextRow>{{"Description", "Fixes, \"quoted\""}}));
  EXPECT_EQ(Rows(r.patch, "MsiPatchSequence").size(), 1u);
}

TEST(PatchPackage, FailuresLeaveAReasonInTheLogAndNoPatch) {
  struct Case {
    const char* name;
    std::function<void(Releases&)> arrange;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"target missing", [](Releases& r) { r.target = r.folder / "nowhere/product.msi"; },
       "the target database"},
      {"changed file missing upgraded", [](Releases& r) { r.second.missingOnDisk = {"added.txt"}; },
       "the file added.txt is missing from the upgraded image"},
      {"target file missing", [](Releases& r) { r.first.missingOnDisk = {"keep.txt"}; },
       "the file keep.txt is missing from the image of TARGET1"},
      {"nothing changed", [](Releases& r) { r.second = r.first; }, "no file that differs"},
  };
  for (const Case& c : cases) {
    Releases r;
    c.arrange(r);
    // Write replaces target with the path of the written image, so a target set by the case is
    // saved here and put back afterwards; an empty one means the case left it alone.
    const std::string keepTarget = r.target;
    r.Write();
    if (!keepTarget.empty()) r.target = keepTarget;
    // A stale patch file makes the check below prove that a failed build removes an earlier
    // output.
    std::ofstream(r.patch) << "an old patch";
    EXPECT_FALSE(r.Build()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(r.patch)) << c.name;
    const std::string log = ReadText(r.log);
    // The reason is searched only from the first "ERROR: " on, so text logged before the error
    // line does not count.
    const std::size_t at = log.find("ERROR: ");
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_NE(log.find(c.reason, at), std::string::npos) << c.name << ": " << log;
  }
}

TEST(PatchPackage, TheSharedLibraryIsFoundByNameAndCalledThroughItsEntry) {
  Releases r;
  r.Write();
  WritePcp(r.pcp, r.upgraded, {r.target});
  // The library is opened from the program folder by its configured name, so the test uses the
  // installed build, not the one linked into it.
  void* library = dlopen(ZIV_PROGRAM_DIR "/" PATCHWIZ_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<UiCreatePatchPackageAFunction>(dlsym(library, PATCHWIZ_ENTRY_NAME));
  ASSERT_NE(entry, nullptr);
  const std::string temp = r.folder / "wiz.tmp";
  std::filesystem::create_directories(temp);
  EXPECT_EQ(entry(r.pcp.c_str(), r.patch.c_str(), r.log.c_str(), nullptr, temp.c_str(), 1), 0u);
  EXPECT_TRUE(std::filesystem::exists(r.patch));
  // The temporary folder passed in must be left empty after a successful call.
  EXPECT_TRUE(std::filesystem::is_empty(temp)) << "its work folder is removed";
  EXPECT_NE(entry((r.folder / "none.pcp").c_str(), r.patch.c_str(), r.log.c_str(), nullptr,
                  temp.c_str(), 1),
            0u);
  // A failing call with a properties file that does not exist removes the patch made by the call
  // before.
  EXPECT_FALSE(std::filesystem::exists(r.patch));
  dlclose(library);
}

}  // namespace
}  // namespace ziv::patchwiz
