// Web media blocks: which block folders are packed, how they are found on a file system
// that minds letter case, what is left, and the names that are refused.
#include "pipeline/web_media_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/test_support.h"
#include "pipeline/session_fixture.h"
#include "platform/error.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// A web-exe build folder whose path holds a space and capitals, so each block folder must be found
// below it exactly as spelt on disk.
class WebMediaBlocksTest : public testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // Capitals in the build folder too: the blocks must be found below it as it is.
    buildFolder_ = temp_.Path() + "Output Folder/Release/Web/";
    fs::create_directories(buildFolder_);
  }

  // The media lines go into the project before NewSession builds the session from it; exclusions
  // go to the new session's walk afterwards.
  BuildSession& WebSession(TextList media, std::vector<std::string> excluded = {}) {
    project_.scriptMedia = std::move(media);
    BuildSession& session = NewSession(BuildType::kWebExe);
    for (std::string& block : excluded) session.walk.ExcludeWebMediaBlock(std::move(block));
    return session;
  }

  std::string Data() const { return buildFolder_ + "data/"; }
};

TEST_F(WebMediaBlocksTest, BlocksArePackedOnceEachInScriptOrderAndTheirFoldersRemoved) {
  WriteFile(Data() + "Core/K1/core.txt", "core");
  WriteFile(Data() + "EXTRAS/K2/extra.txt", "extra");  // the script says "Extras"
  WriteFile(Data() + "Deep/Part/K3/part.txt", "part");
  WriteFile(Data() + "Kept/K4/kept.txt", "kept");
  WriteFile(Data() + "OFFLINE/K5/offline.txt", "offline");
  // The empty line is skipped, "core\\" and the second "Core\\" repeat "Core" whatever the case,
  // "OFFLINE\\" and "Kept\\" are excluded (the exclusion "kept\\" matching in any case), and
  // "Empty\\" has no folder, leaving Core, Extras and Deep\Part in script order.
  BuildSession& session = WebSession(TextList{"", "Core\\", "core\\", "Extras\\", "OFFLINE\\",
                                              "Kept\\", "Core\\", "Deep\\Part\\", "Empty\\"},
                                     {"OFFLINE\\", "kept\\"});

  const auto candidates = WebMediaBlockCandidates(session);
  ASSERT_EQ(candidates.size(), 3u);  // "Empty" has no folder: nothing was gathered for it
  EXPECT_EQ(candidates[0].folder, Data() + "Core/");
  EXPECT_EQ(candidates[1].folder, Data() + "EXTRAS/");
  EXPECT_EQ(candidates[2].folder, Data() + "Deep/Part/");
  // The archive is named after the script's last name part in lower case, not after the folder's
  // spelling on disk.
  EXPECT_EQ(candidates[1].archiveName, "extras.7zip");

  PackWebMediaBlocks(session);
  // Start lines are dropped so only the completions and the final line are compared, in their
  // order.
  std::vector<std::string> compressed;
  for (const std::string& line : log_) {
    if (!line.starts_with("Compressing web media block: ")) compressed.push_back(line);
  }
  EXPECT_EQ(compressed,
            (Lines{"Compressed web media block core", "Compressed web media block extras",
                   "Compressed web media block part", "Finished generating web media blocks"}));
  for (const char* archive : {"core.7zip", "extras.7zip", "part.7zip"}) {
    EXPECT_TRUE(fs::is_regular_file(buildFolder_ + archive)) << archive;
  }
  EXPECT_FALSE(fs::exists(Data() + "Core"));
  EXPECT_FALSE(fs::exists(Data() + "EXTRAS"));
  EXPECT_FALSE(fs::exists(Data() + "Deep/Part"));
  // Each archive lands in the build folder itself, with no copy left in the block's parent folder
  // inside data.
  EXPECT_FALSE(fs::exists(Data() + "Deep/part.7zip"));  // moved, not copied
  EXPECT_TRUE(fs::exists(Data() + "Kept/K4/kept.txt"));
  EXPECT_TRUE(fs::exists(Data() + "OFFLINE/K5/offline.txt"));
  // The phase is back at zero once packing ends.
  EXPECT_EQ(session.state.phase, 0);

  // Unpacked into the setup's data folder, a block is its folder again.
  const auto items = testing::TechnicalListing(buildFolder_ + "extras.7zip");
  std::vector<std::string> paths;
  for (const auto& item : items) paths.push_back(item.at("Path"));
  // Entries keep the folder as spelt on disk, relative to data, so EXTRAS/K2/extra.txt comes back
  // under data.
  EXPECT_NE(std::find(paths.begin(), paths.end(), "EXTRAS/K2/extra.txt"), paths.end());
}

TEST_F(WebMediaBlocksTest, WithoutBlockLinesOnlyTheEndIsLogged) {
  BuildSession& session = WebSession(TextList{"", "", ""});
  PackWebMediaBlocks(session);
  // Blank media lines give no blocks, so no compression lines are logged either.
  EXPECT_EQ(log_, Lines{"Finished generating web media blocks"});
}

TEST_F(WebMediaBlocksTest, BlockNamesThatCannotBePackedSafelyEndTheBuildByName) {
  WriteFile(Data() + "a/x/file.txt");
  WriteFile(Data() + "b/x/file.txt");
  WriteFile(Data() + "sfx/file.txt");
  WriteFile(buildFolder_ + "outside/file.txt");
  fs::create_directory_symlink(buildFolder_ + "outside", Data() + "Linked");
  // ".." leads above data, a quote cannot stand in a quoted line, "SFX" would give sfx.7zip, the
  // setup archive's name, "linked" finds the link Linked in any case, and a\x and b\x both give
  // x.7zip, so the second is refused.
  const struct {
    TextList media;
    std::string message;
  } cases[] = {
      {TextList{"..\\outside\\"},
       "The web media block \"..\\outside\\\" cannot be packed: it must name a folder below the "
       "data folder"},
      {TextList{"Say \"hi\"\\"},
       "The web media block \"Say \"hi\"\\\" cannot be packed: its name holds a double quote or a "
       "line break"},
      {TextList{"SFX\\"},
       "The web media block \"SFX\\\" cannot be packed: its archive would replace the setup "
       "archive"},
      {TextList{"linked\\"},
       "The web media block \"linked\\\" cannot be packed: its folder is a link"},
      {TextList{"a\\x\\", "b\\x\\"},
       "The web media block \"b\\x\\\" cannot be packed: another block's archive has the same "
       "name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    BuildSession& session = WebSession(c.media);
    try {
      PackWebMediaBlocks(session);
      ADD_FAILURE() << "packed";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    // After each refusal the file outside data and the first duplicate block's folder are still
    // there, so nothing was moved or removed before the error.
    EXPECT_TRUE(fs::exists(buildFolder_ + "outside/file.txt"));
    EXPECT_TRUE(fs::exists(Data() + "a/x/file.txt"));
  }
}

}  // namespace
}  // namespace ziv
