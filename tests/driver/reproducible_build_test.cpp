// Builds the sample project with the real program, as a release build script would:
// with SOURCE_DATE_EPOCH set, two builds of the same files give the same database bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "run_program.h"
#include "temp_folder.h"

namespace ziv {
namespace {

using ::testing::HasSubstr;

class ReproducibleBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::FreshTestFolder();
    std::filesystem::copy(ZIV_SOURCE_DIR "/examples/demo", root_ + "demo",
                          std::filesystem::copy_options::recursive);
  }

  // Builds the uncompressed layout (build type 0) into root_ + out; the project keeps
  // its fixed revision code.
  ChildResult Build(const std::string& out, const std::string& epoch) {
    testing::ProgramRunOptions options;
    options.workingFolder = root_ + "demo";
    // Registry and per-user data of the run stay inside the test's folder.
    options.environment = {
        "SOURCE_DATE_EPOCH=" + epoch, "ZIVEREDU_REGISTRY=" + root_ + "registry.reg",
        "XDG_DATA_HOME=" + root_ + "userdata", "XDG_CONFIG_HOME=" + root_ + "config"};
    return testing::RunProgram(
        {ZIV_PROGRAM_DIR "/ziveredu", "demo.mpr", "/b=0", "/o=" + root_ + out + "/"}, options);
  }

  std::string DatabaseOf(const std::string& out) const {
    return root_ + out + "/Release/Uncompressed/demo.msi";
  }

  std::string root_;
};

TEST_F(ReproducibleBuildTest, TwoBuildsOfTheSameFilesGiveTheSameDatabase) {
  const ChildResult first = Build("one", "1700000000");
  ASSERT_EQ(first.exitCode, 0) << first.output << first.errors;
  // Summary dates count whole seconds: the second build must see another second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const ChildResult second = Build("two", "1700000000");
  ASSERT_EQ(second.exitCode, 0) << second.output << second.errors;

  const std::string a = testing::ReadFile(DatabaseOf("one"));
  const std::string b = testing::ReadFile(DatabaseOf("two"));
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  const auto differ = std::mismatch(a.begin(), a.end(), b.begin());
  EXPECT_TRUE(differ.first == a.end()) << "first difference at byte " << (differ.first - a.begin());

  testing::ProgramRunOptions utc;
  utc.environment = {"TZ=UTC"};
  const ChildResult summary = testing::RunProgram({"msiinfo", "suminfo", DatabaseOf("one")}, utc);
  ASSERT_EQ(summary.exitCode, 0) << summary.errors;
  EXPECT_THAT(summary.output, HasSubstr("Created: Tue Nov 14 22:13:20 2023"));
  EXPECT_THAT(summary.output, HasSubstr("Last saved: Tue Nov 14 22:13:20 2023"));
}

TEST_F(ReproducibleBuildTest, AMalformedEpochEndsTheBuildNamingIt) {
  const ChildResult run = Build("bad", "yesterday");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_THAT(run.output,
              HasSubstr("SOURCE_DATE_EPOCH is not a number of seconds since 1970: yesterday"));
  EXPECT_THAT(run.output, HasSubstr("Error during build: Unable to initialize MSI database"));
  EXPECT_FALSE(std::filesystem::exists(DatabaseOf("bad")));
}

}  // namespace
}  // namespace ziv
