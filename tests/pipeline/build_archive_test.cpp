// Archive creation inside a build: progress reaches the mailbox under the stage's prefix,
// cancel reaches 7-Zip, and a missing archive ends the build with the stage's message.
#include "pipeline/build_archive.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "pipeline/build_progress.h"
#include "pipeline/build_session.h"
#include "platform/error.h"
#include "plugins/plugin_lists.h"
#include "project/project_data.h"
#include "run_program.h"
#include "temp_folder.h"

namespace ziv {
namespace {

// Text that each progress line of this stage must start with, set on the request.
constexpr std::string_view kPrefix = "Compressing install: ";
// Text the stage puts in front of the message of any error that ends it.
constexpr std::string_view kHead = "Unable to build setup files: ";

// Lists the archive in 7-Zip's technical format, with one "Path = " line per entry, and fails the
// test if 7-Zip exits with an error.
std::string Listing(const std::string& archive) {
  const ChildResult run = testing::RunProgram({"7zz", "l", "-slt", archive});
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  return run.output;
}

class BuildArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.mainThread.BindToCurrentThread();
    state_.buildLog = &log_;
    std::filesystem::create_directories(folder_.Path() + "payload/sub");
    // Incompressible content, large enough that 7-Zip reports progress while it works.
    std::mt19937 random(7);
    std::ofstream big(folder_.Path() + "payload/sub/big.bin", std::ios::binary);
    // (8 << 20) / 4 words of 4 bytes make 8 MiB of seeded random data.
    for (int i = 0; i < (8 << 20) / 4; ++i) {
      const auto word = static_cast<std::uint32_t>(random());
      big.write(reinterpret_cast<const char*>(&word), sizeof word);
    }
    std::ofstream(folder_.Path() + "payload/readme.txt") << "read me\n";
  }

  BuildArchiveRequest Request(const std::string& mask = "payload/*.*") {
    masks_ = {folder_.Path() + mask};
    BuildArchiveRequest request;
    request.progressPrefix = kPrefix;
    request.messageHead = kHead;
    request.archivePath = folder_.Path() + "sfx.7zip";
    request.compressionLevel = "1";
    request.folderMasks = masks_;
    return request;
  }

  testing::TempFolder folder_;
  ProjectData project_;
  PluginLists plugIns_;
  BuildSession session_{project_, plugIns_, ProcessFolders{}};
  BuildState& state_ = session_.state;
  std::vector<std::string> log_;
  std::vector<std::string> masks_;
};

TEST_F(BuildArchiveTest, ProgressLandsInTheMailboxUnderTheStagePrefix) {
  // One earlier line is in the log, so the stage's first progress line must be added after it
  // rather than replace it, which leaves two lines.
  log_ = {"###"};
  CreateBuildArchive(session_, Request());
  const std::string listing = Listing(folder_.Path() + "sfx.7zip");
  EXPECT_NE(listing.find("Path = sub/big.bin"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Path = readme.txt"), std::string::npos) << listing;

  // The update still pending when the archive is done is shown before the stage goes on:
  // the first line of a group is appended.
  EXPECT_FALSE(state_.progressUpdated.load());
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_TRUE(log_.back().starts_with(kPrefix)) << log_.back();
  EXPECT_TRUE(log_.back().ends_with("%)")) << log_.back();
}

TEST_F(BuildArchiveTest, CancelStopsSevenZipAndEndsTheStage) {
  // Abort is requested before the stage starts, so no archive file may be left behind.
  state_.abortRequested.store(true);
  try {
    CreateBuildArchive(session_, Request());
    FAIL() << "a cancelled archive must end the stage";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), std::string(kHead) + "Operation cancelled");
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "sfx.7zip"));
}

TEST_F(BuildArchiveTest, MissingInputEndsTheStageWithTheLibraryText) {
  try {
    CreateBuildArchive(session_, Request("no-such-folder/*.*"));
    FAIL() << "an archive that was not made must end the stage";
  } catch (const Error& error) {
    const std::string message = error.what();
    EXPECT_TRUE(message.starts_with(kHead)) << message;
    // Only the head and a non-empty text after it are checked, since the wording comes from the
    // library.
    EXPECT_GT(message.size(), kHead.size()) << message;
  }
}

}  // namespace
}  // namespace ziv
