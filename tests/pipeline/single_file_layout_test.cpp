// The single-file layouts: what the setup archive gathers, the "sfx.txt" that names the
// setup, and the clean-up that leaves only the deliverables.
#include "pipeline/single_file_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pipeline/session_fixture.h"
#include "pipeline/sfx_configuration.h"
#include "platform/error.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;
using Names = std::set<std::string>;

// Lists only the folder's direct entries by name, without recursing, so a link counts as one name
// and is never entered, and a data folder left behind shows as the single name "data".
Names Entries(const std::string& folder) {
  Names names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Adds, on top of the session fixture, a build folder holding the stages' files plus links that
// lead to a folder outside it, whose files must survive every clean-up.
class SingleFileLayoutTest : public testing::SessionTest {
 protected:
  // A build folder as the stages leave it, with links that lead out of it.
  void FillBuildFolder() {
    // The outside folder sits in the temp folder beside the build folder, so anything that
    // followed a link would change the files read back later.
    outside_ = temp_.Path() + "outside/";
    WriteFile(outside_ + "precious.txt", "keep me");
    WriteFile(outside_ + "inner/precious.txt", "keep me too");
    WriteFile(buildFolder_ + "app.exe", "setup");
    WriteFile(buildFolder_ + "app.msi");
    WriteFile(buildFolder_ + "app.res");
    WriteFile(buildFolder_ + "vel.dll");
    WriteFile(buildFolder_ + "sfx.7zip");
    WriteFile(buildFolder_ + "sfx.txt");
    WriteFile(buildFolder_ + "core.7zip");
    WriteFile(buildFolder_ + "EXTRAS.7ZIP");
    WriteFile(buildFolder_ + "data/app.msi");
    WriteFile(buildFolder_ + "data/OFFLINE/K/file.txt");
    WriteFile(buildFolder_ + "data/MERGEMOD/m.dll");
    // One folder link at the top, one file link named like a block archive, and one folder link
    // inside data, so a recursive delete that followed links would empty the outside folder.
    fs::create_directory_symlink(outside_, buildFolder_ + "link-to-folder");
    fs::create_symlink(outside_ + "precious.txt", buildFolder_ + "link-to-file.7zip");
    fs::create_directory_symlink(outside_, buildFolder_ + "data/link-deeper");
  }

  void ExpectOutsideUntouched() {
    EXPECT_EQ(ReadFile(outside_ + "precious.txt"), "keep me");
    EXPECT_EQ(ReadFile(outside_ + "inner/precious.txt"), "keep me too");
  }

  std::string outside_;
};

TEST_F(SingleFileLayoutTest, TheCleanUpKeepsTheDeliverablesAndNeverFollowsALink) {
  const struct {
    BuildType type;
    Names left;
  } cases[] = {
      {BuildType::kSingleExe, {"app.exe"}},
      // A link named like a block archive stays as the link it is.
      {BuildType::kWebExe, {"app.exe", "core.7zip", "EXTRAS.7ZIP", "link-to-file.7zip"}},
  };
  // Each pass rebuilds both folders from nothing, because the previous clean-up removed most
  // entries and creating a link over an existing name throws.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    fs::remove_all(buildFolder_);
    fs::remove_all(temp_.Path() + "outside");
    fs::create_directories(buildFolder_);
    FillBuildFolder();
    const BuildSession& session = NewSession(c.type);
    CleanUpBuildFolder(session);
    EXPECT_EQ(Entries(buildFolder_), c.left);
    // is_symlink does not follow the link, so this shows the kept entry is still the link and not
    // a file put in its place.
    if (c.type == BuildType::kWebExe) {
      EXPECT_TRUE(fs::is_symlink(buildFolder_ + "link-to-file.7zip"));
    }
    ExpectOutsideUntouched();
  }
}

TEST_F(SingleFileLayoutTest, TheSingleExeTakesEveryFolderTheWebExeOnlyOfflineAndMergeModules) {
  FillBuildFolder();
  // Without the links, only regular files and real folders are gathered.
  fs::remove(buildFolder_ + "link-to-folder");
  fs::remove(buildFolder_ + "link-to-file.7zip");
  const Names files = {buildFolder_ + "app.exe",   buildFolder_ + "app.msi",
                       buildFolder_ + "app.res",   buildFolder_ + "vel.dll",
                       buildFolder_ + "sfx.7zip",  buildFolder_ + "sfx.txt",
                       buildFolder_ + "core.7zip", buildFolder_ + "EXTRAS.7ZIP"};
  const GatheredInstall single = GatherInstall(NewSession(BuildType::kSingleExe));
  // Files are compared as sets, so their order is free; the folder masks are compared in order,
  // all of data for the single exe, only OFFLINE then MERGEMOD for the web exe.
  EXPECT_EQ(Names(single.files.begin(), single.files.end()), files);
  EXPECT_EQ(single.folderMasks, Lines{buildFolder_ + "data/*.*"});

  const GatheredInstall web = GatherInstall(NewSession(BuildType::kWebExe));
  EXPECT_EQ(Names(web.files.begin(), web.files.end()), files);
  EXPECT_EQ(web.folderMasks,
            (Lines{buildFolder_ + "data/OFFLINE/*.*", buildFolder_ + "data/MERGEMOD/*.*"}));
}

TEST(SfxConfigurationTest, NamesTheSetupAndRefusesNamesThatBreakTheirLine) {
  testing::TempFolder folder;
  WriteSfxConfiguration(folder / "sfx.txt", "My Setup.exe");
  // The marker lines and a RunProgram line with the name in double quotes, each ended by CR LF.
  EXPECT_EQ(ReadFile(folder / "sfx.txt"),
            ";!@Install@!UTF-8!\r\nRunProgram=\"My Setup.exe\"\r\n;!@InstallEnd@!\r\n");
  for (const std::string name : {"say \"hi\".exe", "two\r\nlines.exe", "new\nline.exe"}) {
    EXPECT_THROW(WriteSfxConfiguration(folder / "bad.txt", name), Error) << name;
  }
  // None of the three refused names leaves a file behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "bad.txt"));
}

}  // namespace
}  // namespace ziv
