/*
 * Tests the patch build flow. ExtractReferenceData finds the database of a base package from its
 * folder layout, or unpacks a compressed setup and any web blocks beside it. CopyAppendedData
 * copies the bytes that follow a program image. RunPatchFlow builds a patch from an upgraded image
 * and base packages and repacks its cabinet. Each test records the flow's messages with FakeHost
 * and runs in its own temporary folder. PatchBuild builds the two releases that the RunPatchFlow
 * tests share.
 */
#include "patch/patch_flow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "libs/compound/compound_storage.h"
#include "msidbwrap/msi_reader.h"
#include "patch/patch_cabinet.h"
#include "patch/patch_flow_host.h"
#include "patch/patch_pool.h"
#include "patch/reference_data.h"
#include "patchwiz/image_fixture.h"
#include "platform/error.h"
#include "temp_folder.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using msidbwrap::testing::Query;
using msidbwrap::testing::RunProgram;

// Keeps the log lines and progress events in order, so tests can compare them, and can cancel the
// flow at a chosen check.
class FakeHost : public PatchFlowHost {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> events;
  int abortAfterChecks = -1;
  void Log(const std::string& line) override { lines.push_back(line); }
  void AbortCheck() override {
    // -1 never cancels. With n, n checks pass and the next one throws: with 2, the third check
    // throws and the count drops to -1.
    if (abortAfterChecks >= 0 && abortAfterChecks-- == 0) throw Error("Aborted by user");
  }
  void SetPhase(int phase) override { events.push_back("phase " + std::to_string(phase)); }
  void SetStatusPrefix(const std::string& prefix) override { events.push_back("prefix " + prefix); }
  void NewProgressLine() override { events.push_back("new line"); }
  ArchiveProgress Progress() override { return {}; }
};

// Creates any missing parent folders first, so a file can be placed deep in a new layout with one
// call.
void Touch(const std::string& path, const std::string& content = "x") {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

TEST(ReferenceData, PackagesAreRecognisedByTheirLayout) {
  ziv::testing::TempFolder root;
  FakeHost host;
  const std::string r = root.Path();
  // A release folder: vel.dll beside data/ which holds the database.
  Touch(r + "rel/vel.dll");
  Touch(r + "rel/data/app.msi");
  Touch(r + "rel/app.msi");
  Touch(r + "bare/data/app.msi");  // no vel.dll above
  Touch(r + "bare/app.msi");
  Touch(r + "exe/vel.dll");
  Touch(r + "exe/data/setup.msi");
  // setup.exe is not an archive here, yet the layout beside it is enough to find the database.
  Touch(r + "exe/setup.exe", "not an archive");
  Touch(r + "exe-no-engine/data/setup.msi");
  Touch(r + "exe-no-engine/setup.exe", "not an archive");
  Touch(r + "notes.txt");
  struct Case {
    std::string package, expected;
  };
  const std::vector<Case> cases = {
      {r + "notes.txt", ""},
      {r + "rel/app.msi", r + "rel/data/app.msi"},
      {r + "rel/data/app.msi", r + "rel/data/app.msi"},  // used in place
      {r + "bare/app.msi", ""},
      {r + "rel/APP.MSI", ""},  // no such database beside it
      {r + "exe/setup.exe", r + "exe/data/setup.msi"},
      {r + "exe-no-engine/setup.exe", ""},
  };
  for (const Case& c : cases) {
    // The same work folder serves every case; it is never created, since no case unpacks anything.
    const std::string work = r + "work";
    EXPECT_EQ(ExtractReferenceData(host, c.package, work, ""), c.expected) << c.package;
    EXPECT_FALSE(fs::exists(work)) << "nothing is unpacked for " << c.package;
  }
  // The first event names the first package, even though that package is not a database.
  EXPECT_EQ(host.events.front(),
            "prefix Extracting patch reference data from " + r + "notes.txt: ");
}

TEST(ReferenceData, ACompressedSetupIsUnpackedAndWebBlockFilesMoved) {
  ziv::testing::TempFolder root;
  const std::string r = root.Path();
  // The setup archive: engine, database at the root, no installer data folder.
  Touch(r + "pack/vel.dll");
  Touch(r + "pack/setup.msi", "database");
  Touch(r + "pack/setup.exe", "stub");
  ASSERT_EQ(std::system(("cd '" + r +
                         "pack' && 7zz a -bd ../setup.7z vel.dll setup.msi setup.exe >/dev/null")
                            .c_str()),
            0);
  // A web media block with one file the database expects elsewhere.
  Touch(r + "block/Core/readme.txt", "from the block");
  ASSERT_EQ(
      std::system(("cd '" + r + "block' && 7zz a -bd ../rel/Core.7zip Core >/dev/null").c_str()),
      0);
  // The 7z archive is given the setup's name, and the web block Core.7zip lies beside it in rel.
  fs::rename(r + "setup.7z", r + "rel/setup.exe");
  // No PE image here, so nothing follows an image: the data list stays unread.
  FakeHost host;
  const std::string work = r + "Base Package 1";
  // The setup is unpacked into the work folder, and its database at the archive's root is
  // returned.
  EXPECT_EQ(ExtractReferenceData(host, r + "rel/setup.exe", work, ""), work + "/setup.msi");
  EXPECT_TRUE(fs::exists(work + "/vel.dll"));
  EXPECT_TRUE(fs::exists(work + "/Core/readme.txt")) << "the web block is unpacked too";
  // One new progress line for each of the two archives unpacked here.
  EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "new line"), 2);

  // Without vel.dll in the archive the package gives nothing.
  ASSERT_EQ(
      std::system(("cd '" + r + "pack' && 7zz a -bd ../plain.7z setup.msi >/dev/null").c_str()), 0);
  fs::rename(r + "plain.7z", r + "rel/plain.exe");
  // An unpacked archive without vel.dll is not taken as a package.
  EXPECT_EQ(ExtractReferenceData(host, r + "rel/plain.exe", r + "Base Package 2", ""), "");
}

TEST(ReferenceData, AppendedDataIsWhatFollowsTheLastSection) {
  ziv::testing::TempFolder root;
  const std::string stub = std::string(ZIV_PROGRAM_DIR) + "/dependent.exe";
  // Needs a real program image from the kit; without one the test is skipped, not failed.
  if (!fs::exists(stub)) GTEST_SKIP() << "the kit is not built";
  std::ifstream in(stub, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Touch(root / "plain.exe", image);
  // An image with nothing after its last section gives false, and no output file is made.
  EXPECT_FALSE(CopyAppendedData(root / "plain.exe", root / "out.txt"));
  EXPECT_FALSE(fs::exists(root / "out.txt"));
  Touch(root / "with.exe", image + "TARN-PREDEF-COMPONENT\r\n$\r\n");
  ASSERT_TRUE(CopyAppendedData(root / "with.exe", root / "out.txt"));
  std::ifstream out(root / "out.txt", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>()),
            "TARN-PREDEF-COMPONENT\r\n$\r\n");
  Touch(root / "text.exe", "MZ but nothing else");
  // A file that starts like an image but has no sections gives false.
  EXPECT_FALSE(CopyAppendedData(root / "text.exe", root / "out2.txt"));
}

// An output folder after the upgraded package was built, and a base package of release 1.
struct PatchBuild {
  ziv::testing::TempFolder root;
  std::string O = root / "out/";
  PatchFlowInput input;
  TProjectStruct settings;
  TPatchPool pool;
  FakeHost host;

  // Release 1 has a.txt and b.txt. The upgraded release 1.0.1 changes b.txt and adds c.txt, so the
  // patch must carry b.txt and c.txt but not a.txt.
  PatchBuild() {
    patchwiz::testing::ImageRecipe first, second;
    first.files = {{"a.txt", "one"}, {"b.txt", "two"}};
    second = first;
    second.version = "1.0.1";
    second.files["b.txt"] = "two, changed";
    second.files["c.txt"] = "three";
    patchwiz::testing::WriteImage(root / "release1", first);
    Touch(root / "release1/vel.dll");
    patchwiz::testing::WriteImage(O + "Upgraded Package", second);
    input.outputFolder = O;
    input.upgradedDatabaseName = "product.msi";
    input.patchPath = O + "product.msp";
    // notes.txt is not a package and must be skipped. product.msi beside vel.dll leads to the
    // image's data/product.msi.
    input.basePackages = {root / "notes.txt", root / "release1/product.msi"};
    Touch(root / "release1/product.msi");
    input.programFolder = ZIV_PROGRAM_DIR;
    input.systemTempFolder = root / "tmp/";
    settings.manufacturer = "Maker";
    settings.productName = "Product";
  }
};

TEST(PatchFlow, BuildsThePatchWithItsCabinetRepackedAndCleansUp) {
  PatchBuild b;
  RunPatchFlow(b.host, b.input, b.settings, b.pool);
  // notes.txt gives no line; only the package that was used is reported.
  const std::vector<std::string> expected = {
      "Processed base package " + b.root / "release1/data/product.msi",
      "Creating patch " + b.input.patchPath, "Locating compressed patch data stream",
      "Initializing compressed data stream for recompression",
      "Reinjecting initialized patch data stream"};
  EXPECT_EQ(b.host.lines, expected);
  ASSERT_TRUE(fs::exists(b.input.patchPath));
  // The transforms survive the cabinet's reinjection.
  const compound::StorageNode patch = compound::ReadCompoundFile(b.input.patchPath);
  // Both transform storages must keep the transform class after the cabinet is put back.
  for (const char* name : {"TARGET1ToUPGRADE", "#TARGET1ToUPGRADE"}) {
    const compound::StorageNode* transform = patch.Child(name);
    ASSERT_NE(transform, nullptr) << name;
    EXPECT_EQ(transform->classId, compound::InstallerClassId(compound::kTransformClass)) << name;
  }
  EXPECT_EQ(patch.classId, compound::InstallerClassId(compound::kPatchClass));
  // Without keepTemporaryFolder, the project file, log, temporary file and repack folder are all
  // removed.
  for (const std::string left :
       {"product.pcp", "product.msp.log", "product.msp.tmp", "product.msp.repack"}) {
    EXPECT_FALSE(fs::exists(b.O + left)) << left;
  }
  const std::string cabinet = LocatePatchCabinet(b.input.patchPath, b.root / "check");
  ASSERT_FALSE(cabinet.empty());
  const std::string listing = RunProgram("cabextract -l '" + (b.root / "check/") + cabinet + "'");
  EXPECT_NE(listing.find("b.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("c.txt"), std::string::npos) << listing;
  // Only the changed b.txt and the new c.txt are in the cabinet; the unchanged a.txt is not.
  EXPECT_EQ(listing.find("a.txt"), std::string::npos) << listing;
}

TEST(PatchFlow, KeepingTheTemporaryFolderLeavesTheWorkFilesInPlace) {
  PatchBuild b;
  b.settings.keepTemporaryFolder = true;
  RunPatchFlow(b.host, b.input, b.settings, b.pool);
  for (const std::string left :
       {"product.pcp", "product.msp.log", "product.msp.tmp", "product.msp.repack"}) {
    EXPECT_TRUE(fs::exists(b.O + left)) << left;
  }
  // The repack folder keeps its contents, not only its name.
  EXPECT_FALSE(fs::is_empty(b.O + "product.msp.repack"));
}

TEST(PatchFlow, ASkippedPackageStillUsesUpItsNumber) {
  PatchBuild b;
  b.settings.keepTemporaryFolder = true;
  // Release 1 as a compressed setup: engine, installer data and the database.
  const std::string r1 = b.root / "release1/";
  Touch(r1 + "data/{11111111-2222-3333-4444-555555555555}");
  ASSERT_EQ(
      std::system(("cd '" + r1 + "' && 7zz a -bd ../product.exe vel.dll data >/dev/null").c_str()),
      0);
  // notes.txt takes number 1 and is skipped, so the archive unpacks into Base Package 2.
  b.input.basePackages = {b.root / "notes.txt", b.root / "product.exe"};
  RunPatchFlow(b.host, b.input, b.settings, b.pool);
  EXPECT_EQ(b.host.lines.at(0),
            "Processed base package " + b.O + "Base Package 2/data/product.msi");
  // The skipped package's folder is never created.
  EXPECT_FALSE(fs::exists(b.O + "Base Package 1"));
  EXPECT_TRUE(fs::exists(b.input.patchPath));
}

TEST(PatchFlow, FailuresEndTheBuildWithTheirMessages) {
  {
    PatchBuild b;
    // Only a file that is not a package: the build stops with this message.
    b.input.basePackages = {b.root / "notes.txt"};
    try {
      RunPatchFlow(b.host, b.input, b.settings, b.pool);
      ADD_FAILURE() << "no base package";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "No compatible base packages found for upgrade package");
    }
  }
  {
    PatchBuild b;
    // A file the upgraded database lists is missing. The error is wrapped in the patch-database
    // message, and no patch file is left.
    fs::remove(b.O + "Upgraded Package/data/app/c.txt");
    try {
      RunPatchFlow(b.host, b.input, b.settings, b.pool);
      ADD_FAILURE() << "a file missing from the upgraded image";
    } catch (const Error& e) {
      EXPECT_EQ(
          std::string(e.what()),
          "Unable to create patch database [the file c.txt is missing from the upgraded image (" +
              b.O + "Upgraded Package/data/app/c.txt)]");
    }
    EXPECT_FALSE(fs::exists(b.input.patchPath));
  }
  {
    PatchBuild b;
    // An empty program folder has no wizard library. Only the start of the message is fixed, so
    // rfind from position 0 checks that prefix.
    b.input.programFolder = b.root / "empty";
    try {
      RunPatchFlow(b.host, b.input, b.settings, b.pool);
      ADD_FAILURE() << "no wizard";
    } catch (const Error& e) {
      EXPECT_EQ(
          std::string(e.what()).rfind(
              "Unable to create patch database [the patch wizard library could not be loaded: ", 0),
          0u)
          << e.what();
    }
  }
  {
    PatchBuild b;
    // The third check throws, and the flow passes the error out with its message unchanged.
    b.host.abortAfterChecks = 2;
    try {
      RunPatchFlow(b.host, b.input, b.settings, b.pool);
      ADD_FAILURE() << "cancelled";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Aborted by user");
    }
  }
}

TEST(PatchCabinet, APatchWithoutACabinetStreamHasNoneToLocateOrReplace) {
  ziv::testing::TempFolder root;
  patchwiz::testing::ImageRecipe recipe;
  recipe.files = {{"a.txt", "one"}};
  const std::string database = patchwiz::testing::WriteImage(root / "img", recipe);
  // A database without a cabinet stream gives an empty name, and reinjecting a file that starts
  // with "MSCF" still returns false.
  EXPECT_EQ(LocatePatchCabinet(database, root / "cabs"), "");
  Touch(root / "x.cab", "MSCF");
  EXPECT_FALSE(ReinjectPatchCabinet(database, root / "x.cab"));
}

}  // namespace
}  // namespace ziv
