// Build type 3 end to end: the deliverable checked from outside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "demo_releases.h"
#include "libs/compound/compound_storage.h"
#include "msidbwrap/msi_reader.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using msidbwrap::testing::Query;
using testing::DemoReleases;
using testing::RunProgram;
using ziv::ChildResult;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Parameterized by the base package path relative to release 1's folder.
class PatchBuild : public ::testing::TestWithParam<const char*> {};

TEST_P(PatchBuild, ReleaseTwoAgainstReleaseOneGivesThePatchExecutable) {
  if (!testing::KitBuilt()) GTEST_SKIP() << "the kit is not built";
  DemoReleases d;
  ASSERT_TRUE(d.BuildReleaseOne()) << d.buildLog;
  // A failed release-1 build stops the test with the build log before any patch is attempted.
  const ChildResult build = d.BuildPatch(GetParam());
  ASSERT_EQ(build.exitCode, 0) << build.output << build.errors;
  EXPECT_NE(build.output.find("Processed base package "), std::string::npos) << build.output;
  EXPECT_NE(build.output.find("Reinjecting initialized patch data stream"), std::string::npos);

  const std::string patchFolder = d.v2 + "Patch/";
  const std::string executable = patchFolder + "demo.exe";
  ASSERT_TRUE(fs::exists(executable)) << build.output;
  // The intermediate image folders must be gone once the patch executable is built.
  EXPECT_FALSE(fs::exists(patchFolder + "Upgraded Package"));
  EXPECT_FALSE(fs::exists(patchFolder + "Base Package 1"));
  // The executable is an archive that 7zz can list and extract; it has to contain the patch and
  // the files it runs with.
  const ChildResult listing = RunProgram({"7zz", "l", executable});
  ASSERT_EQ(listing.exitCode, 0) << listing.output;
  for (const char* part : {"demo.msp", "demo.exe", "demo.res", "vel.dll"}) {
    EXPECT_NE(listing.output.find(part), std::string::npos) << part << "\n" << listing.output;
  }

  const std::string unpacked = d.root / "unpacked/";
  ASSERT_EQ(RunProgram({"7zz", "x", "-o" + unpacked, executable}).exitCode, 0);
  const std::string patch = unpacked + "demo.msp";
  const ChildResult summary = RunProgram({"msiinfo", "suminfo", patch});
  ASSERT_EQ(summary.exitCode, 0) << summary.errors;
  EXPECT_NE(summary.output.find("{3F2A8C11-5B7D-4E90-A1C3-2D6E8F40B915}"), std::string::npos)
      << "the target product code\n"
      << summary.output;
  // The transform pair names join target TARGET1 to upgraded image UPGRADE, the same names the
  // properties writer uses.
  EXPECT_NE(summary.output.find(":TARGET1ToUPGRADE;:#TARGET1ToUPGRADE"), std::string::npos)
      << summary.output;
  const compound::StorageNode root = compound::ReadCompoundFile(patch);
  EXPECT_EQ(root.classId, compound::InstallerClassId(compound::kPatchClass));

  // The cabinet: the two changed files and the added one, stored.
  const ChildResult streams = RunProgram({"msiinfo", "streams", patch});
  ASSERT_EQ(streams.exitCode, 0);
  // The patch cabinet stream is found by its PCW_CAB_ prefix; its name runs to the end of that
  // output line.
  const std::size_t at = streams.output.find("PCW_CAB_");
  ASSERT_NE(at, std::string::npos) << streams.output;
  const std::string streamName = streams.output.substr(at, streams.output.find('\n', at) - at);
  const ChildResult extracted = RunProgram({"msiinfo", "extract", patch, streamName});
  ASSERT_EQ(extracted.exitCode, 0);
  const std::string cabinet = d.root / "patch.cab";
  // msiinfo extract writes the stream's bytes to standard output, which is saved here as the
  // cabinet file.
  std::ofstream(cabinet, std::ios::binary) << extracted.output;
  const ChildResult files = RunProgram({"cabextract", "-l", cabinet});
  ASSERT_EQ(files.exitCode, 0) << files.output;
  for (const char* key : {"f_readme.txt", "f_settings.ini", "f_added.txt"}) {
    EXPECT_NE(files.output.find(key), std::string::npos) << key << "\n" << files.output;
  }
  // Files that did not change between releases must not be in the cabinet.
  for (const char* key : {"f_guide.txt", "f_launch.cmd", "f_defaults.ini"}) {
    EXPECT_EQ(files.output.find(key), std::string::npos) << key << "\n" << files.output;
  }
  const std::string bytes = ReadBytes(cabinet);
  ASSERT_GT(bytes.size(), 44u);
  // The first folder entry follows the 36-byte cabinet header, with its compression type at entry
  // offsets 6 and 7; zero on both bytes means stored. The size check above makes sure those bytes
  // exist.
  EXPECT_EQ(bytes[36 + 6] | bytes[36 + 7], 0) << "the folder is stored without compression";
}

// Runs the test once against each of the two release-1 builds: the uncompressed folder and the
// single executable.
INSTANTIATE_TEST_SUITE_P(BasePackages, PatchBuild,
                         ::testing::Values("Release/Uncompressed/demo.exe",
                                           "Release/Single/demo.exe"));

TEST(PatchBuildFailure, WithoutAUsableBasePackageTheBuildSaysSo) {
  if (!testing::KitBuilt()) GTEST_SKIP() << "the kit is not built";
  DemoReleases d;
  fs::create_directories(d.v1);
  std::ofstream(d.v1 + "notes.txt") << "not a package";
  // A plain text file named as the base package must make the build exit with code 1 and say why.
  const ChildResult build = d.BuildPatch("notes.txt");
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_NE(build.output.find("No compatible base packages found for upgrade package"),
            std::string::npos)
      << build.output;
}

}  // namespace
}  // namespace ziv
