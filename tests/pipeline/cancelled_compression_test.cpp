// Cancel while an archive is being made: each compression of a build ends with its own
// "Unable to build ...: Operation cancelled" line and leaves no partial archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/test_support.h"
#include "pipeline/build_sequence.h"
#include "pipeline/patch_packaging.h"
#include "pipeline/session_fixture.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;

// SetUp returns early when the base fixture has skipped the test, so no payload is made for a
// skipped test.
class CancelledCompressionTest : public testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (IsSkipped()) return;
    // Incompressible and large enough that 7-Zip is still at work when cancel arrives.
    payload_ = testing::RandomBytes(24u << 20, 11);
  }

  // Runs the whole build sequence with stand-in database stages; cancel comes once the
  // compression under prefix has begun.
  std::string BuildCancellingAt(BuildType type, const std::string& prefix) {
    // The hook writes the database and a large file under data/Core/K/ during the database stage,
    // after the clear step, so both are there when compression starts.
    BuildSession& session = NewSession(type);
    testing::RecordingStages stages;
    stages.hook = [this](const std::string& stage, BuildSession& s) {
      if (!stage.starts_with("CompileDatabase")) return;
      WriteFile(s.deliverables.installerDatabasePath, "msi");
      WriteFile(s.deliverables.buildFolder + "data/Core/K/big.bin", payload_);
    };
    // The string RunCancellingAt returns is what the tests compare with each type's cancellation
    // line.
    return RunCancellingAt(prefix, [&] { RunBuildSequence(session, stages); });
  }

  std::string payload_;
};

TEST_F(CancelledCompressionTest, EachCompressionOfTheBuildEndsWithItsOwnLine) {
  const struct {
    BuildType type;
    std::string prefix, message, archive;
    bool bigDialog;
  } cases[] = {
      {BuildType::kFolderLayout, "Storing support files: ",
       "Unable to build runtime files: Operation cancelled", "runtime.7zip", true},
      {BuildType::kSingleExe, "Compressing install: ",
       "Unable to build setup files: Operation cancelled", "sfx.7zip", false},
      {BuildType::kWebExe, "Compressing web media block: core/",
       "Unable to build web media block: Operation cancelled", "core.7zip", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    // The folder is emptied for every case, so an archive left by an earlier case cannot make the
    // leftover check pass or fail.
    fs::remove_all(buildFolder_);
    fs::create_directories(buildFolder_);
    // Only the folder layout gets the large dialog file, so that its runtime-files archive is
    // still being compressed when cancel arrives.
    project_.dialogFiles = c.bigDialog ? TextList{"big.dlg"} : TextList{};
    if (c.bigDialog) WriteFile(folders_.projectFolder + "big.dlg", payload_);
    project_.scriptCommands = TextList{"Web Media Block"};
    project_.scriptKeys = TextList{"1"};
    project_.scriptStates = TextList{""};
    project_.scriptMedia = TextList{"Core\\"};
    EXPECT_EQ(BuildCancellingAt(c.type, c.prefix), c.message);
    // No file whose name starts with the archive name may remain, which also rules out a partly
    // written or temporary archive.
    EXPECT_TRUE(FilesStartingWith(buildFolder_, c.archive).empty());
  }
}

TEST_F(CancelledCompressionTest, ThePatchCompressionEndsWithItsOwnLine) {
  BuildSession& session = NewSession(BuildType::kPatch);
  WriteFile(buildFolder_ + "Upgraded Package/app.exe", "setup");
  WriteFile(buildFolder_ + "Upgraded Package/vel.dll", "engine");
  WriteFile(buildFolder_ + "Upgraded Package/app.res", "runtime");
  WriteFile(buildFolder_ + "app.msp", payload_);
  session.deliverables.setupExecutablePath = buildFolder_ + "Upgraded Package/app.exe";
  session.deliverables.patchPackagePath = buildFolder_ + "app.msp";
  // PackagePatch is called directly on the upgraded package's files, with the large payload as the
  // patch package being compressed.
  EXPECT_EQ(RunCancellingAt("Compressing patch: ", [&] { PackagePatch(session); }),
            "Unable to build patch files: Operation cancelled");
  EXPECT_TRUE(FilesStartingWith(buildFolder_, "sfx.7zip").empty());
}

}  // namespace
}  // namespace ziv
